// Image files for the USD suites, written byte by byte: checkers and bare headers.
import { Buffer } from "node:buffer";

import { encodePng, pngHeaderOnly } from "../../../standins/index.mjs";

/** An RGB PNG of `width` × `height`: a checker of two colours in `cells` squares a side. */
export function checkerPng(width, height, cells = 8, a = [200, 120, 40], b = [40, 80, 200]) {
  const cell = Math.max(1, Math.floor(Math.min(width, height) / cells));
  return encodePng(width, height, (x, y) => ((Math.floor(x / cell) + Math.floor(y / cell)) % 2 ? a : b));
}

/** A PNG that is only its header: enough to be refused by its size. */
export const pngHeader = pngHeaderOnly;

/** A JPEG that is only its header up to the frame: enough to be refused by its size. */
export function jpegHeader(width, height) {
  return Buffer.from([
    0xff,
    0xd8,
    0xff,
    0xe0,
    0,
    16,
    0x4a,
    0x46,
    0x49,
    0x46,
    0,
    1,
    1,
    0,
    0,
    1,
    0,
    1,
    0,
    0,
    0xff,
    0xc0,
    0,
    17,
    8,
    height >> 8,
    height & 0xff,
    width >> 8,
    width & 0xff,
    3,
    1,
    0x11,
    0,
    2,
    0x11,
    1,
    3,
    0x11,
    1,
    0xff,
    0xd9,
  ]);
}
