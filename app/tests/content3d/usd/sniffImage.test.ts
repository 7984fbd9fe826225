import { describe, expect, it } from "vitest";
import { sniffImage } from "../../../src/content3d/usd/sniffImage";

function png(width: number, height: number, depth: number, type: number) {
  const bytes = new Uint8Array(33);
  bytes.set([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82]);
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  bytes[24] = depth;
  bytes[25] = type;
  return bytes;
}

/** A JPEG of the given segments: [marker, payload]. */
function jpeg(...segments: [number, number[]][]) {
  const out = [0xff, 0xd8];
  for (const [marker, payload] of segments)
    out.push(0xff, marker, (payload.length + 2) >> 8, (payload.length + 2) & 0xff, ...payload);
  return new Uint8Array([...out, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
}
const frame = (precision: number, height: number, width: number, components: number) => [
  precision,
  height >> 8,
  height & 0xff,
  width >> 8,
  width & 0xff,
  components,
  1,
  0x11,
  0,
];

function webp(chunk: string, fill: (view: DataView) => void) {
  const bytes = new Uint8Array(40);
  bytes.set(new TextEncoder().encode(`RIFF\0\0\0\0WEBP${chunk}`));
  fill(new DataView(bytes.buffer));
  return bytes;
}

describe("sniffImage", () => {
  it.each([
    ["PNG RGB 8-bit", png(640, 480, 8, 2), { width: 640, height: 480, color: true }],
    ["PNG RGBA 8-bit", png(3, 5, 8, 6), { width: 3, height: 5, color: true }],
    ["PNG palette", png(20_000, 100, 8, 3), { width: 20_000, height: 100, color: true }],
    ["PNG grey", png(16, 16, 8, 0), { width: 16, height: 16, color: false }],
    ["PNG RGB 16-bit", png(16, 16, 16, 2), { width: 16, height: 16, color: false }],
    ["PNG grey-alpha", png(16, 16, 8, 4), { width: 16, height: 16, color: false }],
  ])("%s", (_, bytes, expected) => {
    expect(sniffImage(bytes)).toEqual(expected);
  });

  it("needs more than 25 bytes of PNG", () => {
    expect(sniffImage(png(1, 1, 8, 2).subarray(0, 25))).toBeUndefined();
  });

  it.each([
    [
      "baseline after other segments",
      jpeg([0xe0, [1, 2, 3, 4, 5]], [0xdb, new Array(64).fill(1)], [0xc0, frame(8, 9000, 9000, 3)]),
      { width: 9000, height: 9000, color: true },
    ],
    ["progressive", jpeg([0xc2, frame(8, 2000, 4000, 3)]), { width: 4000, height: 2000, color: true }],
    ["grey", jpeg([0xc0, frame(8, 10, 20, 1)]), { width: 20, height: 10, color: false }],
    ["12-bit", jpeg([0xc1, frame(12, 10, 20, 3)]), { width: 20, height: 10, color: false }],
    [
      "Huffman table C4 is no frame",
      jpeg([0xc4, [0, 0, 0, 0, 0, 0, 0, 0, 0]], [0xc0, frame(8, 7, 11, 3)]),
      { width: 11, height: 7, color: true },
    ],
  ])("JPEG %s", (_, bytes, expected) => {
    expect(sniffImage(bytes)).toEqual(expected);
  });

  it("a byte other than FF at a segment start ends the walk", () => {
    const bytes = jpeg([0xe0, [1, 2]], [0xc0, frame(8, 7, 11, 3)]);
    bytes[8] = 0x00;
    expect(sniffImage(bytes)).toBeUndefined();
  });

  it("a JPEG cut before its frame has no size", () => {
    const bytes = jpeg([0xe0, new Array(40).fill(0)], [0xc0, frame(8, 7, 11, 3)]);
    expect(sniffImage(bytes.subarray(0, 30))).toBeUndefined();
  });

  it.each([
    [
      "VP8 ",
      (v: DataView) => (v.setUint16(26, 0xc000 | 300, true), v.setUint16(28, 200, true)),
      { width: 300, height: 200, color: true },
    ],
    [
      "VP8L",
      (v: DataView) => v.setUint32(21, (99 << 14) | 199, true),
      { width: 200, height: 100, color: true },
    ],
    [
      "VP8X",
      (v: DataView) => (v.setUint16(24, 1023, true), v.setUint8(26, 0), v.setUint16(27, 511, true)),
      { width: 1024, height: 512, color: true },
    ],
  ])("WebP %s", (chunk, fill, expected) => {
    expect(sniffImage(webp(chunk, fill))).toEqual(expected);
  });

  it.each([
    ["an unknown WebP chunk", webp("ALPH", () => {})],
    ["GIF", new TextEncoder().encode("GIF89a0000000000000000000000000")],
    ["nothing", new Uint8Array()],
  ])("%s has no result", (_, bytes) => {
    expect(sniffImage(bytes)).toBeUndefined();
  });
});
