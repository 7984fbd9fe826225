// Timed mouth shapes in the Rhubarb mouth-cue JSON form: a record with `mouthCues`, or the bare list.
import { isFiniteNumber, isRecord } from "../checks";

export type MouthShape = "A" | "B" | "C" | "D" | "E" | "F" | "G" | "H" | "X";

export const mouthShapes: readonly { shape: MouthShape; label: string }[] = [
  { shape: "A", label: "A · closed lips / P B M" },
  { shape: "B", label: "B · teeth / consonants" },
  { shape: "C", label: "C · open / EH AE" },
  { shape: "D", label: "D · wide open / AA" },
  { shape: "E", label: "E · rounded / AO ER" },
  { shape: "F", label: "F · puckered / UW W" },
  { shape: "G", label: "G · lower lip / F V" },
  { shape: "H", label: "H · tongue / L" },
  { shape: "X", label: "X · rest" },
];

export interface MouthCue {
  start: number;
  end: number;
  value: MouthShape;
}

const maxCues = 10000;
const maxSeconds = 3600;

export function performanceFail(rule: string): never {
  throw new Error(`Invalid character performance: ${rule}`);
}

export function isMouthShape(value: unknown): value is MouthShape {
  return mouthShapes.some((entry) => entry.shape === value);
}

export function shapeLabel(shape: MouthShape): string {
  return mouthShapes.find((entry) => entry.shape === shape)?.label ?? shape;
}

export function parseMouthCues(value: unknown): MouthCue[] {
  const list = isRecord(value) ? value.mouthCues : value;
  if (!Array.isArray(list) || list.length === 0 || list.length > maxCues) {
    performanceFail("provide 1 to 10000 timed mouth cues");
  }
  let previousEnd = 0;
  return list.map((cue: unknown) => {
    if (
      !isRecord(cue) ||
      !isFiniteNumber(cue.start) ||
      !isFiniteNumber(cue.end) ||
      cue.start < previousEnd ||
      cue.end <= cue.start ||
      cue.end > maxSeconds ||
      !isMouthShape(cue.value)
    ) {
      performanceFail("mouth cues need ordered, non-overlapping times in seconds and A–H or X shapes");
    }
    previousEnd = cue.end;
    return { start: cue.start, end: cue.end, value: cue.value };
  });
}
