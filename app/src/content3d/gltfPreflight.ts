// Tests a glTF or GLB model's manifest against the preview's limits and renderable extensions before
// anything is decoded, and lists the files it references.

export const gltfExtensionAllowList: readonly string[] = [
  "KHR_draco_mesh_compression",
  "KHR_lights_punctual",
  "KHR_texture_basisu",
  "KHR_texture_transform",
  "KHR_mesh_quantization",
  "KHR_materials_clearcoat",
  "KHR_materials_dispersion",
  "KHR_materials_ior",
  "KHR_materials_sheen",
  "KHR_materials_specular",
  "KHR_materials_transmission",
  "KHR_materials_iridescence",
  "KHR_materials_anisotropy",
  "KHR_materials_unlit",
  "KHR_materials_volume",
  "KHR_materials_emissive_strength",
  "EXT_materials_bump",
  "EXT_texture_webp",
  "EXT_texture_avif",
  "EXT_meshopt_compression",
  "KHR_meshopt_compression",
  "EXT_mesh_gpu_instancing",
];

export const gltfLimits = {
  manifestBytes: 4_194_304,
  nodes: 20_000,
  depth: 256,
  bufferViewBytes: 536_870_912,
  accessorBytes: 536_870_912,
  maxMeshoptStride: 256,
  extensionNameLength: 80,
};

export const gltfPreflightTexts = {
  badGlb: "This is not a valid GLB model.",
  glbChunk: "The GLB manifest is incomplete.",
  manifestTooLarge: "This model manifest is too large to preview.",
  notJson: "The model manifest is not valid JSON.",
  notGltf2: "Choose a glTF 2 model.",
  hierarchy: "The model has an invalid node hierarchy. Export it again with each object under one parent.",
  tooManyNodes: "This model has too many scene nodes to preview. Export a lighter hierarchy.",
  tooDeep: "The model hierarchy is too deep to preview. Flatten unnecessary groups and export it again.",
  bufferViews: "The model has an invalid buffer layout. Export it again.",
  meshopt: "The model has an invalid compressed buffer layout. Export it again.",
  bufferData: "The model declares too much decoded buffer data to preview. Export a lighter model.",
  accessor: "The model has an invalid geometry or animation accessor.",
  accessorData: "The model declares too much geometry or animation data to preview. Export a lighter model.",
  requiredList: "The model has an invalid required-feature list.",
  external:
    "The model references an external resource. Import its textures and buffers into the project first.",
};

const glbMagic = 0x46546c67; // "glTF"
const jsonChunk = 0x4e4f534a; // "JSON"

const componentsOf = new Map([
  ["SCALAR", 1],
  ["VEC2", 2],
  ["VEC3", 3],
  ["VEC4", 4],
  ["MAT2", 4],
  ["MAT3", 9],
  ["MAT4", 16],
]);

type Json = Record<string, unknown>;

const isRecord = (value: unknown): value is Json =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const member = (record: Json, name: string): unknown =>
  Object.hasOwn(record, name) ? record[name] : undefined;
const isCount = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 1;

function fail(text: string): never {
  throw new Error(text);
}

/** The manifest's bytes: a GLB's first chunk, or the whole file. */
function manifestBytes(bytes: Uint8Array): Uint8Array {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < 4 || view.getUint32(0, true) !== glbMagic) return bytes;
  if (
    bytes.length < 20 ||
    view.getUint32(4, true) !== 2 ||
    view.getUint32(8, true) !== bytes.length ||
    view.getUint32(16, true) !== jsonChunk
  ) {
    fail(gltfPreflightTexts.badGlb);
  }
  const length = view.getUint32(12, true);
  if (length % 4 !== 0 || 20 + length > bytes.length) fail(gltfPreflightTexts.glbChunk);
  return bytes.subarray(20, 20 + length);
}

function parseManifest(bytes: Uint8Array): Json {
  if (bytes.length > gltfLimits.manifestBytes) fail(gltfPreflightTexts.manifestTooLarge);
  let manifest: unknown;
  try {
    manifest = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
  } catch {
    fail(gltfPreflightTexts.notJson);
  }
  const asset = isRecord(manifest) ? member(manifest, "asset") : undefined;
  if (!isRecord(manifest) || !isRecord(asset) || member(asset, "version") !== "2.0") {
    fail(gltfPreflightTexts.notGltf2);
  }
  return manifest;
}

function checkNodes(nodes: unknown): void {
  if (nodes === undefined) return;
  if (!Array.isArray(nodes)) fail(gltfPreflightTexts.hierarchy);
  if (nodes.length > gltfLimits.nodes) fail(gltfPreflightTexts.tooManyNodes);
  const children: number[][] = [];
  const hasParent = new Uint8Array(nodes.length);
  for (const node of nodes) {
    if (!isRecord(node)) fail(gltfPreflightTexts.hierarchy);
    const list = member(node, "children");
    if (list !== undefined && !Array.isArray(list)) fail(gltfPreflightTexts.hierarchy);
    for (const child of list ?? []) {
      if (!Number.isInteger(child) || child < 0 || child >= nodes.length || hasParent[child]) {
        fail(gltfPreflightTexts.hierarchy);
      }
      hasParent[child] = 1;
    }
    children.push((list ?? []) as number[]);
  }
  let level: number[] = [];
  for (let index = 0; index < nodes.length; index += 1) if (!hasParent[index]) level.push(index);
  let reached = 0;
  for (let depth = 1; level.length > 0; depth += 1) {
    if (depth > gltfLimits.depth) fail(gltfPreflightTexts.tooDeep);
    reached += level.length;
    level = level.flatMap((index) => children[index]);
  }
  // Nodes that nobody's walk reaches hang in a cycle.
  if (reached !== nodes.length) fail(gltfPreflightTexts.hierarchy);
}

function meshoptLayout(view: Json): Json | undefined {
  const extensions = member(view, "extensions");
  if (!isRecord(extensions)) return undefined;
  const layout =
    member(extensions, "EXT_meshopt_compression") ?? member(extensions, "KHR_meshopt_compression");
  return layout === undefined ? undefined : isRecord(layout) ? layout : {};
}

function checkBufferViews(views: unknown): void {
  if (views === undefined) return;
  if (!Array.isArray(views)) fail(gltfPreflightTexts.bufferViews);
  let total = 0;
  for (const view of views) {
    const byteLength = isRecord(view) ? member(view, "byteLength") : undefined;
    if (!isRecord(view) || !isCount(byteLength)) fail(gltfPreflightTexts.bufferViews);
    const layout = meshoptLayout(view);
    if (layout !== undefined) {
      const count = member(layout, "count");
      const stride = member(layout, "byteStride");
      if (
        !isCount(count) ||
        !Number.isInteger(stride) ||
        (stride as number) < 1 ||
        (stride as number) > gltfLimits.maxMeshoptStride ||
        !Number.isSafeInteger(count * (stride as number)) ||
        count * (stride as number) !== byteLength
      ) {
        fail(gltfPreflightTexts.meshopt);
      }
    }
    total += byteLength;
    if (total > gltfLimits.bufferViewBytes) fail(gltfPreflightTexts.bufferData);
  }
}

function checkAccessors(accessors: unknown): void {
  if (!Array.isArray(accessors)) return;
  let total = 0;
  for (const accessor of accessors) {
    const count = isRecord(accessor) ? member(accessor, "count") : undefined;
    const type = isRecord(accessor) ? member(accessor, "type") : undefined;
    const components = typeof type === "string" ? componentsOf.get(type) : undefined;
    if (!isCount(count) || components === undefined) fail(gltfPreflightTexts.accessor);
    total += count * components * 4;
    if (total > gltfLimits.accessorBytes) fail(gltfPreflightTexts.accessorData);
  }
}

function checkRequiredExtensions(required: unknown): void {
  if (required === undefined) return;
  if (!Array.isArray(required) || !required.every((name) => typeof name === "string")) {
    fail(gltfPreflightTexts.requiredList);
  }
  for (const name of required as string[]) {
    if (!gltfExtensionAllowList.includes(name)) {
      const shown = Array.from(name).slice(0, gltfLimits.extensionNameLength).join("");
      fail(`This model requires a feature that the preview cannot render: ${shown}.`);
    }
  }
}

const scheme = /^[A-Za-z][A-Za-z0-9+.-]*:/;

/** The relative URIs of the buffers, then the images, each once; inline data is skipped. */
function resourceUris(manifest: Json): string[] {
  const uris = new Set<string>();
  for (const listName of ["buffers", "images"]) {
    const list = member(manifest, listName);
    if (!Array.isArray(list)) continue;
    for (const entry of list) {
      const uri = isRecord(entry) ? member(entry, "uri") : undefined;
      if (uri === undefined) continue;
      // A reference that is not text cannot be fetched: the layout is broken.
      if (typeof uri !== "string") fail(gltfPreflightTexts.bufferViews);
      const trimmed = uri.trim();
      if (/^data:/i.test(trimmed)) continue;
      if (scheme.test(trimmed) || trimmed.startsWith("//")) fail(gltfPreflightTexts.external);
      uris.add(uri);
    }
  }
  return [...uris];
}

/** The manifest's relative resource URIs, or an error with the check's text. */
export function gltfPreflight(bytes: Uint8Array): string[] {
  const manifest = parseManifest(manifestBytes(bytes));
  checkNodes(member(manifest, "nodes"));
  checkBufferViews(member(manifest, "bufferViews"));
  checkAccessors(member(manifest, "accessors"));
  checkRequiredExtensions(member(manifest, "extensionsRequired"));
  return resourceUris(manifest);
}
