// Textured GLB models made on the spot: rippled grids, one per texture, in the two colours of a
// checker so a drawn picture can be told from an untextured or missing one. Draco geometry and
// KTX2 (Basis ETC1S) textures are optional. Used by the audition's window test and benchmarks.
import { createRequire } from "node:module";

const fromStandins = createRequire(new URL("../../standins/package.json", import.meta.url));
const { Document, NodeIO } = fromStandins("@gltf-transform/core");
const { KHRDracoMeshCompression, KHRTextureBasisu } = fromStandins("@gltf-transform/extensions");
const draco3d = fromStandins("draco3dgltf");
// Packages published for `import` only are loaded by their files: bare names resolve from here.
const standinsModule = (file) => import(new URL(`../../standins/node_modules/${file}`, import.meta.url));
const { tsImport } = await standinsModule("tsx/dist/esm/api/index.mjs");
const { encodePng } = await tsImport("../../standins/lib/binaryFiles.ts", import.meta.url);
const { encodeToKTX2 } = await standinsModule("ktx2-encoder/dist/node/index.js");

export const ORANGE = [230, 120, 30];
export const BLUE = [30, 90, 230];

/** A checker of orange and blue squares, `cells` a side, with low-bit grain (`grain`, 0 to 255)
 * so that a large picture weighs what a photograph does. Answers RGB bytes. */
function checkerPixels(size, cells, grain, seed) {
  const pixels = new Uint8Array(size * size * 3);
  const cell = size / cells;
  let state = seed >>> 0 || 1;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const colour = (Math.floor(x / cell) + Math.floor(y / cell)) % 2 ? ORANGE : BLUE;
      const at = (y * size + x) * 3;
      for (let c = 0; c < 3; c++) {
        state ^= state << 13;
        state ^= state >>> 17;
        state ^= state << 5;
        const noise = grain ? ((state >>> 0) % (grain + 1)) - (grain >> 1) : 0;
        pixels[at + c] = Math.max(0, Math.min(255, colour[c] + noise));
      }
    }
  }
  return pixels;
}

function rgba(rgb) {
  const out = new Uint8Array((rgb.length / 3) * 4);
  for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
    out[j] = rgb[i];
    out[j + 1] = rgb[i + 1];
    out[j + 2] = rgb[i + 2];
    out[j + 3] = 255;
  }
  return out;
}

function pngOf(size, rgb) {
  const at = (x, y) => (y * size + x) * 3;
  return encodePng(size, size, (x, y) => rgb.subarray(at(x, y), at(x, y) + 3));
}

/** The checker of `checkerPixels` as a PNG. */
export const checkerPng = (size, cells, grain, seed) => pngOf(size, checkerPixels(size, cells, grain, seed));

async function textureImage(size, cells, grain, seed, ktx2) {
  const rgb = checkerPixels(size, cells, grain, seed);
  if (!ktx2) return { image: pngOf(size, rgb), mimeType: "image/png" };
  const data = rgba(rgb);
  // The encoder hands its input to the decoder, which answers the pixels already made.
  const image = await encodeToKTX2(data, {
    isUASTC: false,
    generateMipmap: true,
    imageDecoder: async () => ({ data, width: size, height: size }),
  });
  return { image, mimeType: "image/ktx2" };
}

/** One rippled square grid of `segments` × `segments` cells, two triangles each, at `offsetX`. */
function gridArrays(segments, offsetX) {
  const side = segments + 1;
  const positions = new Float32Array(side * side * 3);
  const normals = new Float32Array(side * side * 3);
  const uvs = new Float32Array(side * side * 2);
  for (let j = 0; j < side; j++) {
    for (let i = 0; i < side; i++) {
      const u = i / segments;
      const v = j / segments;
      const x = u * 2 - 1;
      const y = v * 2 - 1;
      const k = j * side + i;
      const ripple = 0.08;
      positions.set([x + offsetX, y, ripple * Math.sin(3 * x) * Math.cos(3 * y)], k * 3);
      const dx = ripple * 3 * Math.cos(3 * x) * Math.cos(3 * y);
      const dy = -ripple * 3 * Math.sin(3 * x) * Math.sin(3 * y);
      const length = Math.hypot(dx, dy, 1);
      normals.set([-dx / length, -dy / length, 1 / length], k * 3);
      uvs.set([u, 1 - v], k * 2);
    }
  }
  const indices = new Uint32Array(segments * segments * 6);
  let n = 0;
  for (let j = 0; j < segments; j++) {
    for (let i = 0; i < segments; i++) {
      const a = j * side + i;
      indices.set([a, a + 1, a + side, a + 1, a + side + 1, a + side], n);
      n += 6;
    }
  }
  return { positions, normals, uvs, indices };
}

/**
 * A GLB of `textures` grids side by side, each with its own `textureSize` px checker texture,
 * about `triangles` triangles in all. `draco` compresses the geometry; `ktx2` stores the textures
 * as KTX2. Answers `{ glb, triangles }`.
 */
export async function texturedGrids({
  triangles,
  textures = 1,
  textureSize = 256,
  grain = 0,
  draco = false,
  ktx2 = false,
}) {
  const document = new Document();
  const buffer = document.createBuffer();
  const scene = document.createScene("Scene");
  const segments = Math.max(1, Math.round(Math.sqrt(triangles / textures / 2)));
  for (let part = 0; part < textures; part++) {
    const { positions, normals, uvs, indices } = gridArrays(segments, part * 2.2);
    const accessor = (type, array) =>
      document.createAccessor().setType(type).setArray(array).setBuffer(buffer);
    const { image, mimeType } = await textureImage(textureSize, 8, grain, part + 1, ktx2);
    const texture = document.createTexture(`checker-${part}`).setImage(image).setMimeType(mimeType);
    const material = document
      .createMaterial(`grid-${part}`)
      .setBaseColorTexture(texture)
      .setRoughnessFactor(0.8)
      .setMetallicFactor(0)
      .setDoubleSided(true);
    const primitive = document
      .createPrimitive()
      .setAttribute("POSITION", accessor("VEC3", positions))
      .setAttribute("NORMAL", accessor("VEC3", normals))
      .setAttribute("TEXCOORD_0", accessor("VEC2", uvs))
      .setIndices(accessor("SCALAR", indices))
      .setMaterial(material);
    const mesh = document.createMesh(`grid-${part}`).addPrimitive(primitive);
    scene.addChild(document.createNode(`grid-${part}`).setMesh(mesh));
  }
  const io = new NodeIO();
  if (ktx2) {
    document.createExtension(KHRTextureBasisu).setRequired(true);
    io.registerExtensions([KHRTextureBasisu]);
  }
  if (draco) {
    document.createExtension(KHRDracoMeshCompression).setRequired(true).setEncoderOptions({
      method: KHRDracoMeshCompression.EncoderMethod.EDGEBREAKER,
    });
    io.registerExtensions([KHRDracoMeshCompression]).registerDependencies({
      "draco3d.encoder": await draco3d.createEncoderModule(),
    });
  }
  const glb = Buffer.from(await io.writeBinary(document));
  return { glb, triangles: textures * segments * segments * 2 };
}
