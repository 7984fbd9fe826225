// Small binary files written byte by byte: PNG images and zip archives (plain, or a USD
// package's stored entries aligned to 64 bytes).
import { Buffer } from "node:buffer";
import { crc32, deflateRawSync, deflateSync } from "node:zlib";

export type Rgb = readonly [number, number, number];

const pngSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function pngChunk(type: string, data: Buffer): Buffer {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

function pngHeaderChunk(width: number, height: number): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  return pngChunk("IHDR", header);
}

/** An RGB PNG whose pixel at (x, y) has the colour `colourAt` gives. */
export function encodePng(width: number, height: number, colourAt: (x: number, y: number) => Rgb): Buffer {
  const pixels = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) pixels.set(colourAt(x, y), (y * width + x) * 3);
  }
  return encodeRgbPng(width, height, pixels);
}

/** An RGB PNG of pixels already laid out row by row, three bytes each. */
export function encodeRgbPng(width: number, height: number, pixels: Uint8Array, level = 6): Buffer {
  const stride = width * 3 + 1;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++)
    rows.set(pixels.subarray(y * width * 3, (y + 1) * width * 3), y * stride + 1);
  return Buffer.concat([
    pngSignature,
    pngHeaderChunk(width, height),
    pngChunk("IDAT", deflateSync(rows, { level })),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

/** A PNG that is only its signature and header: enough to be judged by its size. */
export function pngHeaderOnly(width: number, height: number): Buffer {
  return Buffer.concat([pngSignature, pngHeaderChunk(width, height)]);
}

export interface ZipOptions {
  /** Deflate each entry (the default) or store it as it is. */
  deflate?: boolean;
  /** Start each entry's data at a multiple of this many bytes (a USD package wants 64). */
  align?: number;
}

/** A zip archive of `entries` (name, content) in their order. */
export function zipArchive(
  entries: Iterable<readonly [string, string | Uint8Array]>,
  options: ZipOptions = {},
): Buffer {
  const deflate = options.deflate ?? options.align === undefined;
  const parts: Buffer[] = [];
  const central: Buffer[] = [];
  let offset = 0;
  let count = 0;
  for (const [name, content] of entries) {
    const data = Buffer.from(content);
    const packed = deflate ? deflateRawSync(data) : data;
    const nameBytes = Buffer.from(name);
    const extra = alignmentField(offset + 30 + nameBytes.length, options.align);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(deflate ? 8 : 0, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    local.writeUInt16LE(extra.length, 28);
    const record = Buffer.alloc(46);
    record.writeUInt32LE(0x02014b50, 0);
    record.writeUInt16LE(20, 4);
    record.writeUInt16LE(20, 6);
    record.writeUInt16LE(deflate ? 8 : 0, 10);
    record.writeUInt32LE(crc, 16);
    record.writeUInt32LE(packed.length, 20);
    record.writeUInt32LE(data.length, 24);
    record.writeUInt16LE(nameBytes.length, 28);
    record.writeUInt32LE(offset, 42);
    parts.push(local, nameBytes, extra, packed);
    central.push(record, nameBytes);
    offset += 30 + nameBytes.length + extra.length + packed.length;
    count++;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(count, 8);
  end.writeUInt16LE(count, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...parts, directory, end]);
}

/** Padding as an extra field (id 0x1986) so the data after it starts on an `align` boundary. */
function alignmentField(dataStart: number, align: number | undefined): Buffer {
  if (!align) return Buffer.alloc(0);
  let pad = (align - (dataStart % align)) % align;
  if (pad > 0 && pad < 4) pad += align; // a field needs at least its 4-byte head
  const field = Buffer.alloc(pad);
  if (pad > 0) {
    field.writeUInt16LE(0x1986, 0);
    field.writeUInt16LE(pad - 4, 2);
  }
  return field;
}
