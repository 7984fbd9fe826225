// A project's worlds: the Gaussian-splat scenes it holds, adding and removing them.
import { escaped, send } from "./endpoint";
import { outside, withTexts } from "./outside";
import { agentJson } from "./request";

export interface ProjectWorld {
  name: string;
  prompt?: string;
  own: boolean;
  bytes: number;
  collider: boolean;
}

export interface WorldList {
  worlds: ProjectWorld[];
  maxBytes: number;
  types: string[];
}

/** A world; none without the name that is also its folder. */
export function readWorld(raw: unknown): ProjectWorld | undefined {
  const world = outside(raw);
  const name = world.text("name");
  if (name === undefined) return undefined;
  return withTexts(
    {
      name,
      own: world.boolean("own") ?? false,
      bytes: world.number("bytes") ?? 0,
      collider: world.boolean("collider") ?? false,
    },
    world,
    ["prompt"],
  );
}

export function readWorldList(raw: unknown): WorldList {
  const list = outside(raw);
  return {
    worlds: list.list("worlds", readWorld),
    maxBytes: list.number("maxBytes") ?? 0,
    types: list.texts("types"),
  };
}

export const worldEndpoints = {
  list: async (id: string): Promise<WorldList> =>
    readWorldList(await agentJson(`/projects/${escaped(id)}/worlds`)),
  add: (id: string, world: { file: string; yUp: boolean }) =>
    agentJson<void>(`/projects/${escaped(id)}/worlds`, send("POST", world)),
  remove: (id: string, name: string) =>
    agentJson<void>(`/projects/${escaped(id)}/worlds/${escaped(name)}`, send("DELETE")),
};

export const worldKeys = {
  worlds: (projectId: string) => ["worlds", projectId] as const,
};
