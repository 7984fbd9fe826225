// What the assets panel shows about a glTF model: its rig, morph targets and animation clips.
import { NodeIO, type Document, type JSONDocument } from "@gltf-transform/core";
import { posix } from "node:path";
import { badRequest } from "../lib/http.ts";
import type { ProjectFiles } from "./project-files.ts";

export interface ModelFacts {
  skins: number;
  joints: number;
  morphTargets: number;
  animations: { name: string; duration: number | null }[];
}

const io = new NodeIO();

/** The buffers and images a .gltf names, read from beside it inside the project (never outside). */
async function resourcesOf(
  files: ProjectFiles,
  root: string,
  path: string,
  json: Record<string, unknown>,
): Promise<JSONDocument["resources"]> {
  const resources: JSONDocument["resources"] = {};
  const listed = [json.buffers, json.images].flatMap((items) => (Array.isArray(items) ? items : []));
  for (const item of listed) {
    const uri = (item as { uri?: unknown } | null)?.uri;
    if (typeof uri !== "string" || uri.startsWith("data:")) continue;
    const bytes = await files.read(root, posix.join(posix.dirname(path), decodeURIComponent(uri)));
    resources[uri] = bytes ? new Uint8Array(bytes) : new Uint8Array(0);
  }
  return resources;
}

async function readModel(files: ProjectFiles, root: string, path: string, bytes: Buffer): Promise<Document> {
  if (path.toLowerCase().endsWith(".glb")) return io.readBinary(new Uint8Array(bytes));
  const parsed = JSON.parse(bytes.toString("utf8")) as Record<string, unknown>;
  const resources = await resourcesOf(files, root, path, parsed);
  return io.readJSON({
    json: parsed as unknown as JSONDocument["json"],
    resources,
  });
}

export async function modelFacts(
  files: ProjectFiles,
  root: string,
  path: string,
  bytes: Buffer,
): Promise<ModelFacts> {
  let document: Document;
  try {
    document = await readModel(files, root, path, bytes);
  } catch (error) {
    throw badRequest(`not a readable glTF model: ${error instanceof Error ? error.message : String(error)}`);
  }
  const model = document.getRoot();
  const joints = new Set(model.listSkins().flatMap((skin) => skin.listJoints()));
  const morphTargets = model
    .listMeshes()
    .reduce((sum, mesh) => sum + Math.max(0, ...mesh.listPrimitives().map((p) => p.listTargets().length)), 0);
  const animations = model.listAnimations().map((animation, index) => {
    // A clip lasts until its latest key: the largest time any of its samplers holds.
    const ends = animation
      .listSamplers()
      .map((sampler) => sampler.getInput())
      .filter((input) => input !== null && input.getCount() > 0)
      .map((input) => input!.getMax([])[0]);
    return {
      name: animation.getName() || `Clip ${index + 1}`,
      duration: ends.length > 0 ? Math.max(...ends) : null,
    };
  });
  return {
    skins: model.listSkins().length,
    joints: joints.size,
    morphTargets,
    animations,
  };
}
