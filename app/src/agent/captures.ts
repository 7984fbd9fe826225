// The project's captures (pictures of its preview) and its picture, with their query keys.
import { escaped, send } from "./endpoint";
import { agentBlob, agentJson, agentRead } from "./request";

/** One stored capture: the agent's file name (its key), when it was taken, its size in bytes. */
export interface Capture {
  name: string;
  at: string | number;
  bytes: number;
}

const project = (id: string, rest: string) => `/projects/${escaped(id)}${rest}`;

export const captureEndpoints = {
  list: (id: string) => agentRead<{ captures: Capture[] }>(project(id, "/captures"), { captures: [] }),
  save: (id: string, jpeg: string) => agentJson<void>(project(id, "/captures"), send("POST", { jpeg })),
  /** Downloads, not calls: they do not pass through the success hook. */
  image: (id: string, name: string) => agentBlob(project(id, `/captures/${escaped(name)}`)),
  remove: (id: string, name: string) =>
    agentJson<void>(project(id, `/captures/${escaped(name)}`), send("DELETE")),
  cover: (id: string) => agentBlob(project(id, "/cover")),
  setCover: (id: string, png: string) => agentJson<void>(project(id, "/cover"), send("POST", { png })),
  /** Writes the current preview tools into the project; reload or restart the preview afterwards. */
  updateTools: (id: string) => agentJson<void>(project(id, "/preview-tools"), send("POST")),
};

export const capturesKey = (id: string) => ["captures", id] as const;
export const coverKey = (id: string) => ["cover", id] as const;
export const captureImageKey = (id: string, name: string) => ["capture", id, name] as const;
