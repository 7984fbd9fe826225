// The flat layout the preview reports for the focused interface, read leniently.
import { outside } from "../../agent/outside";

export interface UiBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface UiRect extends UiBox {
  use: string;
  /** Metres of the scene per pixel. */
  unitsPerPixel: number;
  children: UiBox[];
}

function readBox(value: unknown): UiBox | undefined {
  const box = outside(value);
  const left = box.number("left");
  const top = box.number("top");
  const width = box.number("width");
  const height = box.number("height");
  if (left === undefined || top === undefined || width === undefined || height === undefined)
    return undefined;
  return { left, top, width, height };
}

/** A rect with every number finite and a positive scale; none otherwise. */
export function readUiRect(value: unknown): UiRect | null {
  const rect = outside(value);
  const box = readBox(value);
  const use = rect.text("use");
  const unitsPerPixel = rect.number("unitsPerPixel");
  if (!box || use === undefined || unitsPerPixel === undefined || unitsPerPixel <= 0) return null;
  return { ...box, use, unitsPerPixel, children: rect.list("children", readBox) };
}
