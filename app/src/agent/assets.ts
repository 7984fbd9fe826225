// A project's assets: its media and model files as the agent classifies them, adding files from
// this computer, a glTF model's facts, raw downloads, and the query keys. The agent's file changes
// already mark the list stale.
import { escaped, send } from "./endpoint";
import { outside, withTexts } from "./outside";
import { agentBlob, agentBytesWithinBudget, agentJson, agentRead, agentText } from "./request";

export type AssetKind = "model" | "image" | "audio" | "video" | "engine";

const assetKinds: readonly AssetKind[] = ["model", "image", "audio", "video", "engine"];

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
  /** Where added files of each kind go; absent when the agent did not name all three. */
  folders?: { model: string; image: string; audio: string };
}

export interface ModelInfo {
  skins: number;
  joints: number;
  morphTargets: number;
  animations: { name: string; duration: number | null }[];
}

/** An asset; none without a path or with a kind the panel does not know. */
export function readAsset(raw: unknown): ProjectAsset | undefined {
  const asset = outside(raw);
  const path = asset.text("path");
  const kind = assetKinds.find((known) => known === asset.value("kind"));
  if (path === undefined || kind === undefined) return undefined;
  return withTexts(
    {
      path,
      kind,
      bytes: asset.number("bytes") ?? 0,
      modified: asset.number("modified") ?? asset.text("modified") ?? 0,
    },
    asset,
    ["what"],
  );
}

export function readAssetList(raw: unknown): AssetList {
  const list = outside(raw);
  const folders = list.record("folders");
  const model = folders.text("model");
  const image = folders.text("image");
  const audio = folders.text("audio");
  return {
    assets: list.list("assets", readAsset),
    ...(model !== undefined && image !== undefined && audio !== undefined
      ? { folders: { model, image, audio } }
      : {}),
  };
}

export const assetEndpoints = {
  list: async (id: string): Promise<AssetList> =>
    readAssetList(await agentJson(`/projects/${escaped(id)}/assets`)),
  add: (id: string, path: string) =>
    agentJson<{ path: string }>(`/projects/${escaped(id)}/assets`, send("POST", { path })),
  modelInfo: (id: string, path: string) =>
    agentRead<ModelInfo>(`/projects/${escaped(id)}/assets/model?path=${escaped(path)}`, {
      skins: 0,
      joints: 0,
      morphTargets: 0,
      animations: [],
    }),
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
