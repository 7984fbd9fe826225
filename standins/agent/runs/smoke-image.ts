// A small PNG drawn in code: the smoke check's screenshot and the scripted cover image.
import { encodePng } from "../../lib/binaryFiles.ts";

/** An RGB PNG of a vertical gradient with a square in the middle. */
export function drawPng(width: number, height: number): Buffer {
  return encodePng(width, height, (x, y) => {
    const inSquare = Math.abs(x - width / 2) < height / 4 && Math.abs(y - height / 2) < height / 4;
    const shade = y / height;
    return inSquare
      ? [240, 180, 60]
      : [20 + Math.round(shade * 40), 30 + Math.round(shade * 60), 60 + Math.round(shade * 120)];
  });
}

export const SMOKE_PNG = drawPng(64, 40);
