// GLB models for the 3D content suites, made in memory with glTF Transform and the compression
// libraries the agent's stand-ins carry: a textured box in plain, Draco, meshopt and KTX2 forms, and
// small models that each show one of the audition's limits.
import { Buffer } from "node:buffer";
import { createRequire } from "node:module";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { encodePng } from "../../../standins/index.mjs";

const standinsDir = fileURLToPath(new URL("../../../standins/", import.meta.url));
const standins = createRequire(join(standinsDir, "package.json"));
const fromStandins = (name) => import(pathToFileURL(standins.resolve(name)).href);
const { Document, NodeIO } = await fromStandins("@gltf-transform/core");
const { ALL_EXTENSIONS, KHRTextureBasisu } = await fromStandins("@gltf-transform/extensions");
const { draco, meshopt } = await fromStandins("@gltf-transform/functions");
const draco3d = standins("draco3dgltf");
const { MeshoptEncoder } = await fromStandins("meshoptimizer");
const { encodeToKTX2 } = await import(
  pathToFileURL(join(standinsDir, "node_modules/ktx2-encoder/dist/node/index.js")).href
);
const validator = standins("gltf-validator");

/** The two colours of the box's checker texture, far from the preview's dark background. */
export const CHECKER = { a: [230, 40, 40], b: [40, 90, 230] };
const CHECKER_SIZE = 64;

function checkerPixels(width, height, cells = 4) {
  const cell = width / cells;
  const data = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const colour = (Math.floor(x / cell) + Math.floor(y / cell)) % 2 ? CHECKER.a : CHECKER.b;
      data.set([...colour, 255], (y * width + x) * 4);
    }
  }
  return data;
}

// A unit box with its own four corners per face, so each face carries the whole texture.
const FACES = [
  { normal: [1, 0, 0], u: [0, 0, -1], v: [0, 1, 0] },
  { normal: [-1, 0, 0], u: [0, 0, 1], v: [0, 1, 0] },
  { normal: [0, 1, 0], u: [1, 0, 0], v: [0, 0, -1] },
  { normal: [0, -1, 0], u: [1, 0, 0], v: [0, 0, 1] },
  { normal: [0, 0, 1], u: [1, 0, 0], v: [0, 1, 0] },
  { normal: [0, 0, -1], u: [-1, 0, 0], v: [0, 1, 0] },
];

function boxArrays() {
  const positions = [];
  const normals = [];
  const uvs = [];
  const indices = [];
  FACES.forEach(({ normal, u, v }, face) => {
    for (const [s, t] of [
      [-1, -1],
      [1, -1],
      [1, 1],
      [-1, 1],
    ]) {
      positions.push(...normal.map((n, axis) => 0.5 * (n + s * u[axis] + t * v[axis])));
      normals.push(...normal);
      uvs.push((s + 1) / 2, (1 - t) / 2);
    }
    const base = face * 4;
    indices.push(base, base + 1, base + 2, base, base + 2, base + 3);
  });
  return {
    positions: new Float32Array(positions),
    normals: new Float32Array(normals),
    uvs: new Float32Array(uvs),
    indices: new Uint16Array(indices),
  };
}

/** A document holding one box node named `name` with a material of `colour` (0–1 RGB). */
function boxDocument({ name = "Box", colour = [0.9, 0.6, 0.2] } = {}) {
  const doc = new Document();
  const buffer = doc.createBuffer();
  const accessor = (type, array) => doc.createAccessor().setType(type).setArray(array).setBuffer(buffer);
  const arrays = boxArrays();
  const material = doc.createMaterial(`${name} material`).setBaseColorFactor([...colour, 1]);
  const primitive = doc
    .createPrimitive()
    .setAttribute("POSITION", accessor("VEC3", arrays.positions))
    .setAttribute("NORMAL", accessor("VEC3", arrays.normals))
    .setAttribute("TEXCOORD_0", accessor("VEC2", arrays.uvs))
    .setIndices(accessor("SCALAR", arrays.indices))
    .setMaterial(material);
  const node = doc.createNode(name).setMesh(doc.createMesh(name).addPrimitive(primitive));
  doc.createScene("Scene").addChild(node);
  return { doc, material, buffer };
}

async function io() {
  await MeshoptEncoder.ready;
  return new NodeIO().registerExtensions(ALL_EXTENSIONS).registerDependencies({
    "draco3d.encoder": await draco3d.createEncoderModule(),
    "draco3d.decoder": await draco3d.createDecoderModule(),
    "meshopt.encoder": MeshoptEncoder,
  });
}

/** The checker as KTX2: ETC1S (`uastc` false) or UASTC, with mipmaps. */
async function checkerKtx2(uastc) {
  const data = checkerPixels(CHECKER_SIZE, CHECKER_SIZE);
  return encodeToKTX2(new Uint8Array([0]), {
    isUASTC: uastc,
    generateMipmap: true,
    imageDecoder: async () => ({ data, width: CHECKER_SIZE, height: CHECKER_SIZE }),
  });
}

/**
 * The box as a GLB. `geometry`: "plain", "draco" or "meshopt"; `texture`: "none", "png", "etc1s"
 * or "uastc" (a checker in the base colour slot, with a white factor).
 */
export async function boxGlb({ geometry = "plain", texture = "none", colour } = {}) {
  const { doc, material } = boxDocument({ colour });
  if (texture !== "none") {
    const image =
      texture === "png"
        ? encodePng(CHECKER_SIZE, CHECKER_SIZE, (x, y) =>
            (Math.floor(x / 16) + Math.floor(y / 16)) % 2 ? CHECKER.a : CHECKER.b,
          )
        : await checkerKtx2(texture === "uastc");
    if (texture !== "png") doc.createExtension(KHRTextureBasisu).setRequired(true);
    const map = doc
      .createTexture("checker")
      .setImage(image)
      .setMimeType(texture === "png" ? "image/png" : "image/ktx2");
    material.setBaseColorTexture(map).setBaseColorFactor([1, 1, 1, 1]);
  }
  if (geometry === "draco") await doc.transform(draco({ method: "edgebreaker" }));
  if (geometry === "meshopt") await doc.transform(meshopt({ encoder: MeshoptEncoder, level: "medium" }));
  return Buffer.from(await (await io()).writeBinary(doc));
}

/** The validator's errors for a GLB (an empty list for a valid model). */
export async function validationErrors(glb) {
  const report = await validator.validateBytes(new Uint8Array(glb), { maxIssues: 20 });
  return report.issues.messages.filter((issue) => issue.severity === 0).map((issue) => issue.message);
}

/** A box whose base colour texture is `width` × `height` pixels. */
export async function texturedBoxGlb(width, height) {
  const { doc, material } = boxDocument();
  const map = doc
    .createTexture("strip")
    .setImage(encodePng(width, height, () => [200, 200, 200]))
    .setMimeType("image/png");
  material.setBaseColorTexture(map);
  return Buffer.from(await new NodeIO().writeBinary(doc));
}

/** A box with `count` morph targets, each moving the corners a little. */
export async function morphBoxGlb(count) {
  const { doc, buffer } = boxDocument({ name: "Face" });
  const primitive = doc.getRoot().listMeshes()[0].listPrimitives()[0];
  const vertices = primitive.getAttribute("POSITION").getCount();
  for (let i = 0; i < count; i++) {
    const delta = new Float32Array(vertices * 3).map((_, at) => (at % 3 === 1 ? 0.01 * (i % 7) : 0));
    // The writer lists the targets' own names as the mesh's `extras.targetNames`.
    const target = doc.createPrimitiveTarget(`shape_${String(i).padStart(3, "0")}`);
    target.setAttribute("POSITION", doc.createAccessor().setType("VEC3").setArray(delta).setBuffer(buffer));
    primitive.addTarget(target);
  }
  doc.getRoot().listMeshes()[0].setWeights(new Array(count).fill(0));
  return Buffer.from(await new NodeIO().writeBinary(doc));
}

/** A box moved by a clip whose keys lie before time zero, so its duration comes out negative. */
export async function negativeClipGlb() {
  const { doc, buffer } = boxDocument({ name: "Mover" });
  const node = doc.getRoot().listNodes()[0];
  const sampler = doc
    .createAnimationSampler()
    .setInput(
      doc
        .createAccessor()
        .setType("SCALAR")
        .setArray(new Float32Array([-2, -1]))
        .setBuffer(buffer),
    )
    .setOutput(
      doc
        .createAccessor()
        .setType("VEC3")
        .setArray(new Float32Array([0, 0, 0, 0, 1, 0]))
        .setBuffer(buffer),
    );
  const channel = doc
    .createAnimationChannel()
    .setTargetNode(node)
    .setTargetPath("translation")
    .setSampler(sampler);
  doc.createAnimation("Backwards").addSampler(sampler).addChannel(channel);
  return Buffer.from(await new NodeIO().writeBinary(doc));
}
