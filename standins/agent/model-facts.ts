// What the assets panel shows about a glTF model: its rig, morph targets and animation clips.
// Every figure comes from the manifest, so models whose geometry is compressed (Draco, meshopt) or
// whose textures are KTX2 are read without decoding them. A clip's length comes from its key times'
// declared maximum, or from the key times themselves when they are stored plainly; otherwise it is
// unknown (null).
import { posix } from "node:path";
import { badRequest } from "../lib/http.ts";
import { resolveInProject } from "./paths.ts";
import type { ProjectFiles } from "./project-files.ts";

export interface ModelFacts {
  skins: number;
  joints: number;
  morphTargets: number;
  animations: { name: string; duration: number | null }[];
}

type Json = Record<string, unknown>;

interface Manifest {
  json: Json;
  /** The GLB's binary chunk, null for a .gltf or a GLB without one. */
  bin: Uint8Array | null;
}

const GLB_MAGIC = 0x46546c67;
const CHUNK_JSON = 0x4e4f534a;
const CHUNK_BIN = 0x004e4942;
const FLOAT = 5126;

class Unreadable extends Error {}

const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const record = (value: unknown): Json =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Json) : {};
const index = (value: unknown): number | null =>
  Number.isSafeInteger(value) && (value as number) >= 0 ? (value as number) : null;

function parseJson(bytes: Uint8Array): Json {
  let parsed: unknown;
  try {
    parsed = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
  } catch {
    throw new Unreadable("the manifest is not valid JSON");
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) {
    throw new Unreadable("the manifest is not a JSON object");
  }
  if (record((parsed as Json).asset).version !== "2.0") throw new Unreadable("not a glTF 2.0 model");
  return parsed as Json;
}

function manifestOf(bytes: Buffer): Manifest {
  if (bytes.length < 4 || bytes.readUInt32LE(0) !== GLB_MAGIC) return { json: parseJson(bytes), bin: null };
  if (bytes.length < 20 || bytes.readUInt32LE(4) !== 2 || bytes.readUInt32LE(8) > bytes.length) {
    throw new Unreadable("not a valid GLB file");
  }
  let json: Json | null = null;
  let bin: Uint8Array | null = null;
  const end = bytes.readUInt32LE(8);
  for (let at = 12; at + 8 <= end;) {
    const length = bytes.readUInt32LE(at);
    const type = bytes.readUInt32LE(at + 4);
    const start = at + 8;
    if (start + length > end) throw new Unreadable("a GLB chunk runs past the end of the file");
    const chunk = bytes.subarray(start, start + length);
    if (json === null) {
      if (type !== CHUNK_JSON) throw new Unreadable("the GLB's first chunk is not its manifest");
      json = parseJson(chunk);
    } else if (type === CHUNK_BIN && bin === null) {
      bin = chunk;
    }
    at = start + length + ((4 - (length % 4)) % 4);
  }
  if (json === null) throw new Unreadable("the GLB has no manifest");
  return { json, bin };
}

/** Refuses a .gltf whose buffers or images point outside the project (they are never read here). */
async function checkReferences(root: string, path: string, json: Json): Promise<void> {
  for (const item of [...list(json.buffers), ...list(json.images)]) {
    const uri = record(item).uri;
    if (typeof uri !== "string" || uri.startsWith("data:")) continue;
    await resolveInProject(root, referencePath(path, uri));
  }
}

function referencePath(path: string, uri: string): string {
  let decoded = uri;
  try {
    decoded = decodeURIComponent(uri);
  } catch {
    // An undecodable reference is taken as written.
  }
  return posix.join(posix.dirname(path), decoded);
}

/** The bytes of a buffer, when they are in the GLB, inline, or a file beside the model. */
async function bufferBytes(
  files: ProjectFiles,
  root: string,
  path: string,
  { json, bin }: Manifest,
  buffer: number,
): Promise<Uint8Array | null> {
  const uri = record(list(json.buffers)[buffer]).uri;
  if (uri === undefined) return buffer === 0 ? bin : null;
  if (typeof uri !== "string") return null;
  const inline = /^data:[^,]*;base64,/i.exec(uri);
  if (inline) return Buffer.from(uri.slice(inline[0].length), "base64");
  if (uri.startsWith("data:")) return null;
  return files.read(root, referencePath(path, uri));
}

/**
 * The largest key time of an input accessor: its declared maximum, else the largest of its plain
 * float values; null when neither can be had without decoding.
 */
async function lastKeyTime(
  files: ProjectFiles,
  root: string,
  path: string,
  manifest: Manifest,
  accessorIndex: number | null,
): Promise<number | null> {
  if (accessorIndex === null) return null;
  const accessor = record(list(manifest.json.accessors)[accessorIndex]);
  const count = index(accessor.count);
  if (!count) return null;
  const declared = list(accessor.max)[0];
  if (typeof declared === "number" && Number.isFinite(declared)) return declared;
  const viewIndex = index(accessor.bufferView);
  if (viewIndex === null || accessor.componentType !== FLOAT || accessor.sparse !== undefined) return null;
  const view = record(list(manifest.json.bufferViews)[viewIndex]);
  // A compressed view's bytes are not the values.
  if (Object.keys(record(view.extensions)).length > 0) return null;
  const bufferIndex = index(view.buffer);
  if (bufferIndex === null) return null;
  const bytes = await bufferBytes(files, root, path, manifest, bufferIndex);
  const stride = index(view.byteStride) || 4;
  const start = (index(view.byteOffset) ?? 0) + (index(accessor.byteOffset) ?? 0);
  if (bytes === null || start + (count - 1) * stride + 4 > bytes.length) return null;
  const data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let last = -Infinity;
  for (let at = 0; at < count; at++) last = Math.max(last, data.getFloat32(start + at * stride, true));
  return Number.isFinite(last) ? last : null;
}

export async function modelFacts(
  files: ProjectFiles,
  root: string,
  path: string,
  bytes: Buffer,
): Promise<ModelFacts> {
  let manifest: Manifest;
  try {
    manifest = manifestOf(bytes);
  } catch (error) {
    if (error instanceof Unreadable) throw badRequest(`not a readable glTF model: ${error.message}`);
    throw error;
  }
  const { json } = manifest;
  await checkReferences(root, path, json);
  const skins = list(json.skins);
  const joints = new Set(skins.flatMap((skin) => list(record(skin).joints).map(index)));
  joints.delete(null);
  const morphTargets = list(json.meshes).reduce<number>(
    (sum, mesh) =>
      sum +
      Math.max(
        0,
        ...list(record(mesh).primitives).map((primitive) => list(record(primitive).targets).length),
      ),
    0,
  );
  const animations = [];
  for (const [at, item] of list(json.animations).entries()) {
    const animation = record(item);
    // A clip lasts until its latest key: the largest time any of its samplers holds.
    const ends: (number | null)[] = [];
    for (const sampler of list(animation.samplers)) {
      const input = index(record(sampler).input);
      if (!index(record(list(json.accessors)[input ?? -1]).count)) continue;
      ends.push(await lastKeyTime(files, root, path, manifest, input));
    }
    const known = ends.every((end) => end !== null);
    const name =
      typeof animation.name === "string" && animation.name !== "" ? animation.name : `Clip ${at + 1}`;
    animations.push({
      name,
      duration: ends.length > 0 && known ? Math.max(...(ends as number[])) : null,
    });
  }
  return { skins: skins.length, joints: joints.size, morphTargets, animations };
}
