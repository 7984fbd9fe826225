// Makes a library variant's file from its asset, so 5,000 packages need no stored bytes: a valid
// GLB (a coloured box), a USD layer (text, or zipped as .usdz), and other formats as files whose
// first bytes are right for their kind.
import { crc32, gzipSync } from "node:zlib";
import { Document, NodeIO } from "@gltf-transform/core";
import type { CatalogueAsset, CatalogueVariant } from "./catalogue.ts";

/** A colour from the asset's index, so neighbouring assets look different. */
function colourOf(asset: CatalogueAsset): [number, number, number] {
  const hue = (asset.index * 137.508) % 360;
  const channel = (offset: number) => 0.5 + 0.4 * Math.cos(((hue + offset) * Math.PI) / 180);
  return [channel(0), channel(120), channel(240)];
}

const BOX_POSITIONS = new Float32Array([
  -0.5, -0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, -0.5, -0.5, 0.5, -0.5, -0.5, -0.5, 0.5, 0.5, -0.5, 0.5, 0.5,
  0.5, 0.5, -0.5, 0.5, 0.5,
]);
const BOX_INDICES = new Uint16Array([
  0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5,
]);

async function glbOf(asset: CatalogueAsset, padding: number): Promise<Buffer> {
  const document = new Document();
  const buffer = document.createBuffer();
  const position = document
    .createAccessor()
    .setType("VEC3")
    .setArray(BOX_POSITIONS.slice())
    .setBuffer(buffer);
  const indices = document.createAccessor().setType("SCALAR").setArray(BOX_INDICES.slice()).setBuffer(buffer);
  const material = document
    .createMaterial(asset.title)
    .setBaseColorFactor([...colourOf(asset), 1])
    .setRoughnessFactor(0.7);
  const primitive = document
    .createPrimitive()
    .setAttribute("POSITION", position)
    .setIndices(indices)
    .setMaterial(material);
  const mesh = document.createMesh(asset.title).addPrimitive(primitive);
  const node = document.createNode(asset.title).setMesh(mesh);
  document.createScene("Scene").addChild(node);
  const glb = Buffer.from(await new NodeIO().writeBinary(document));
  return padding > 0 ? withUnusedBytes(glb, padding) : glb;
}

/** The GLB with `padding` more bytes in its binary chunk under a view nothing uses: the weight of
 * a large export's textures without the cost of making them. */
function withUnusedBytes(glb: Buffer, padding: number): Buffer {
  const jsonLength = glb.readUInt32LE(12);
  const json = JSON.parse(glb.subarray(20, 20 + jsonLength).toString("utf8"));
  const binStart = 20 + jsonLength;
  const bin = glb.subarray(binStart + 8, binStart + 8 + glb.readUInt32LE(binStart));
  const extra = Math.ceil(padding / 4) * 4;
  json.bufferViews.push({
    buffer: 0,
    byteOffset: bin.length,
    byteLength: extra,
    name: "payload",
  });
  json.buffers[0].byteLength = bin.length + extra;
  const text = JSON.stringify(json);
  const jsonChunk = Buffer.alloc(Math.ceil(Buffer.byteLength(text) / 4) * 4, 0x20);
  jsonChunk.write(text, "utf8");
  const total = 12 + 8 + jsonChunk.length + 8 + bin.length + extra;
  const out = Buffer.alloc(total);
  out.writeUInt32LE(0x46546c67, 0);
  out.writeUInt32LE(2, 4);
  out.writeUInt32LE(total, 8);
  out.writeUInt32LE(jsonChunk.length, 12);
  out.writeUInt32LE(0x4e4f534a, 16);
  jsonChunk.copy(out, 20);
  const bin2 = 20 + jsonChunk.length;
  out.writeUInt32LE(bin.length + extra, bin2);
  out.writeUInt32LE(0x004e4942, bin2 + 4);
  bin.copy(out, bin2 + 8);
  return out;
}

export function usdaOf(asset: CatalogueAsset): string {
  const [r, g, b] = colourOf(asset).map((c) => c.toFixed(3));
  return [
    "#usda 1.0",
    "(",
    '    defaultPrim = "Asset"',
    "    metersPerUnit = 1",
    '    upAxis = "Y"',
    ")",
    "",
    'def Xform "Asset"',
    "{",
    '    def Cube "Body"',
    "    {",
    "        double size = 1",
    `        color3f[] primvars:displayColor = [(${r}, ${g}, ${b})]`,
    "    }",
    "}",
    "",
  ].join("\n");
}

/** A zip of stored entries whose data starts on 64-byte boundaries, as USD's zip reader needs. */
export function usdzOf(entries: { name: string; data: Buffer }[]): Buffer {
  const parts: Buffer[] = [];
  const central: Buffer[] = [];
  let offset = 0;
  for (const { name, data } of entries) {
    const nameBytes = Buffer.from(name, "utf8");
    const headerEnd = offset + 30 + nameBytes.length;
    const pad = (64 - ((headerEnd + 4) % 64)) % 64;
    const extra = Buffer.alloc(4 + pad);
    extra.writeUInt16LE(0x1986, 0);
    extra.writeUInt16LE(pad, 2);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    local.writeUInt16LE(extra.length, 28);
    const entry = Buffer.alloc(46);
    entry.writeUInt32LE(0x02014b50, 0);
    entry.writeUInt16LE(20, 4);
    entry.writeUInt16LE(20, 6);
    entry.writeUInt32LE(crc, 16);
    entry.writeUInt32LE(data.length, 20);
    entry.writeUInt32LE(data.length, 24);
    entry.writeUInt16LE(nameBytes.length, 28);
    entry.writeUInt32LE(offset, 42);
    central.push(entry, nameBytes);
    parts.push(local, nameBytes, extra, data);
    offset += local.length + nameBytes.length + extra.length + data.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...parts, directory, end]);
}

function fbxStub(): Buffer {
  const header = Buffer.alloc(27);
  header.write("Kaydara FBX Binary  \0\x1a\0", 0, "latin1");
  header.writeUInt32LE(7400, 23);
  return header;
}

const STUBS: Record<string, () => Buffer> = {
  fbx: fbxStub,
  blend: () => Buffer.concat([Buffer.from("BLENDER-v300", "latin1"), Buffer.alloc(12)]),
  ply: () => Buffer.from("ply\nformat binary_little_endian 1.0\nelement vertex 0\nend_header\n"),
  vox: () => {
    const bytes = Buffer.alloc(20);
    bytes.write("VOX ", 0, "latin1");
    bytes.writeInt32LE(150, 4);
    bytes.write("MAIN", 8, "latin1");
    return bytes;
  },
  // A splat file is gzip around its own header (magic "NGSP", version 2, no points).
  spz: () => gzipSync(Buffer.from([0x4e, 0x47, 0x53, 0x50, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0])),
};

/** The bytes of one variant of an asset. */
export async function variantFile(asset: CatalogueAsset, variant: CatalogueVariant): Promise<Buffer> {
  if (variant.format === "glb") return glbOf(asset, variant.padding);
  if (variant.format === "usd") {
    const layer = Buffer.from(usdaOf(asset), "utf8");
    return variant.path.endsWith(".usdz") ? usdzOf([{ name: "scene.usda", data: layer }]) : layer;
  }
  return STUBS[variant.format]();
}
