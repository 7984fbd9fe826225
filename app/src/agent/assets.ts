// A project's assets: raw downloads of its files (models, textures, audio) and the list's key. The
// agent's file changes already mark the list stale.
import { escaped } from "./endpoint";
import { agentBlob } from "./request";

export const assetEndpoints = {
  /** The file's bytes, typed by the agent's answer; with `maxBytes`, a larger file fails with the
   * preview budget error. */
  raw: (id: string, path: string, signal?: AbortSignal, maxBytes?: number) =>
    agentBlob(`/projects/${escaped(id)}/raw?path=${escaped(path)}`, signal, maxBytes),
};

export const assetKeys = {
  assets: (projectId: string) => ["assets", projectId] as const,
};
