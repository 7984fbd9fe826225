// A project's assets: its media and model files as the agent classifies them, adding files from
// this computer, a glTF model's facts, raw downloads, and the query keys. The agent's file changes
// already mark the list stale.
import { escaped, send } from "./endpoint";
import { agentBlob, agentBytesWithinBudget, agentJson, agentText } from "./request";

export type AssetKind = "model" | "image" | "audio" | "video" | "engine";

export interface ProjectAsset {
  path: string;
  kind: AssetKind;
  bytes: number;
  /** Changes whenever the file does; part of the cache keys of what is read from it. */
  modified: number | string;
  /** A short description from the agent, shown in place of the size. */
  what?: string;
}

export interface AssetList {
  assets: ProjectAsset[];
  /** Where added files of each kind go. */
  folders: { model: string; image: string; audio: string };
}

export interface ModelInfo {
  skins: number;
  joints: number;
  morphTargets: number;
  animations: { name: string; duration: number | null }[];
}

export const assetEndpoints = {
  list: (id: string) => agentJson<AssetList>(`/projects/${escaped(id)}/assets`),
  add: (id: string, path: string) =>
    agentJson<{ path: string }>(`/projects/${escaped(id)}/assets`, send("POST", { path })),
  modelInfo: (id: string, path: string) =>
    agentJson<ModelInfo>(`/projects/${escaped(id)}/assets/model?path=${escaped(path)}`),
  /** The file's bytes, typed by the agent's answer; with `maxBytes`, a larger file fails with the
   * preview budget error. */
  raw: (id: string, path: string, signal?: AbortSignal, maxBytes?: number) =>
    agentBlob(`/projects/${escaped(id)}/raw?path=${escaped(path)}`, signal, maxBytes),
  /** The file's bytes in a buffer of their own; a file larger than `maxBytes` fails with the
   * preview budget error. */
  rawBytes: (id: string, path: string, signal: AbortSignal | undefined, maxBytes: number) =>
    agentBytesWithinBudget(`/projects/${escaped(id)}/raw?path=${escaped(path)}`, signal, maxBytes),
  /** The file read as UTF-8 text straight from the answer, with no file object made of it first. */
  rawText: (id: string, path: string) => agentText(`/projects/${escaped(id)}/raw?path=${escaped(path)}`),
};

export const assetKeys = {
  assets: (projectId: string) => ["assets", projectId] as const,
  blob: (projectId: string, path: string, modified: number | string) =>
    ["asset-blob", projectId, path, modified] as const,
  modelInfo: (projectId: string, path: string, modified: number | string) =>
    ["model-info", projectId, path, modified] as const,
};
