// A native project's frame: its scene drawn from the camera as flat markers on a floor, and the
// check read back from the drawn picture (how many objects are in view).
import { encodeRgbPng, type Rgb } from "../../lib/binaryFiles.ts";
import type { SceneObject } from "../../preview/scene.ts";

export interface EngineFrame {
  png: Buffer;
  /** "ok: …" or "failed: …", as the engine's own check words it. */
  check: string;
}

const SKY: Rgb = [24, 32, 44];
const FLOOR: Rgb = [52, 56, 60];
const DEFAULT_OBJECT: Rgb = [148, 163, 184];

function colourOf(hex: string | undefined, index: number): Rgb {
  const match = /^#?([0-9a-f]{6})$/i.exec(hex ?? "");
  if (!match) return [DEFAULT_OBJECT[0], DEFAULT_OBJECT[1], Math.max(0, DEFAULT_OBJECT[2] - index)];
  const value = Number.parseInt(match[1], 16);
  return [value >> 16, (value >> 8) & 0xff, value & 0xff];
}

/** A run of `count` pixels of one colour. */
function span(colour: Rgb, count: number): Uint8Array {
  const out = new Uint8Array(count * 3);
  for (let at = 0; at < out.length; at += 3) out.set(colour, at);
  return out;
}

export function renderFrame(objects: SceneObject[], width: number, height: number): EngineFrame {
  const pixels = new Uint8Array(width * height * 3);
  const horizon = Math.round(height * 0.55);
  const sky = span(SKY, width);
  const floor = span(FLOOR, width);
  for (let y = 0; y < height; y++) pixels.set(y < horizon ? sky : floor, y * width * 3);
  const drawn = objects.filter(
    (object) => object.visible && object.shape !== "light" && object.shape !== "group",
  );
  const size = Math.round(height / 8);
  const half = Math.floor(size / 2);
  drawn.forEach((object, index) => {
    const cx = Math.round(width / 2 + object.position[0] * size);
    const cy = Math.round(horizon - object.position[1] * size - half);
    const left = Math.max(0, cx - half);
    const right = Math.min(width, cx + half);
    if (right <= left) return;
    const row = span(colourOf(object.color, index), right - left);
    for (let y = Math.max(0, cy - half); y < Math.min(height, cy + half); y++)
      pixels.set(row, (y * width + left) * 3);
  });
  const inView = countMarkers(pixels);
  const check =
    inView === 0 ? "failed: nothing in view" : `ok: ${inView} ${inView === 1 ? "object" : "objects"} in view`;
  // A flat picture compresses well even at the fastest level.
  return { png: encodeRgbPng(width, height, pixels, 1), check };
}

/** Distinct colours other than sky and floor: what the camera sees. */
function countMarkers(pixels: Uint8Array): number {
  const seen = new Set<number>();
  const background = new Set([SKY, FLOOR].map(([r, g, b]) => (r << 16) | (g << 8) | b));
  let last = -1;
  for (let at = 0; at < pixels.length; at += 3) {
    const key = (pixels[at] << 16) | (pixels[at + 1] << 8) | pixels[at + 2];
    if (key === last) continue;
    last = key;
    if (!background.has(key)) seen.add(key);
  }
  return seen.size;
}
