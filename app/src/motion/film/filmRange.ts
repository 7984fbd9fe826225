// What a film renders, and the limits that keep its encoding within the page's memory.
import type { MotionDocument } from "../document";
import { validateMotionDocument } from "../validate";
import type { FilmProjection, FilmStereo } from "./mp4Boxes";

export type FilmContainer = "mp4" | "webm";

export interface FilmRange {
  start: number;
  /** Inclusive. */
  end: number;
  /** For side-by-side stereo: both eyes together. */
  width: number;
  height: number;
  projection?: FilmProjection;
  stereo?: FilmStereo;
  baselineMm?: number;
  container?: FilmContainer;
}

export type FilledFilmRange = Required<FilmRange>;

const maxSeconds = 120;
const maxFrames = 14400;
const maxWidth = 4096;
const maxHeight = 2048;
const minSide = 64;

export function withFilmDefaults(range: FilmRange): FilledFilmRange {
  return {
    ...range,
    projection: range.projection ?? "flat",
    stereo: range.stereo ?? "mono",
    baselineMm: range.baselineMm ?? 64,
    container: range.container ?? "webm",
  };
}

export function isImmersive({ projection, stereo }: FilledFilmRange): boolean {
  return projection !== "flat" || stereo !== "mono";
}

function isEvenSide(value: number, max: number): boolean {
  return Number.isInteger(value) && value % 2 === 0 && value >= minSide && value <= max;
}

/** The number of frames and the length of one frame; throws the first rule the range breaks. */
export function validateFilmRange(
  document: MotionDocument,
  range: FilmRange,
): { frames: number; secondsPerFrame: number } {
  validateMotionDocument(document);
  const { start, end } = range;
  if (
    !Number.isInteger(start) ||
    !Number.isInteger(end) ||
    start < 0 ||
    start > end ||
    end >= document.durationFrames
  ) {
    throw new Error("Choose an export range within the take.");
  }
  const filled = withFilmDefaults(range);
  const { projection, stereo, container, baselineMm, width, height } = filled;
  if (
    !["flat", "equirectangular-360"].includes(projection) ||
    !["mono", "left-right"].includes(stereo) ||
    !["mp4", "webm"].includes(container)
  ) {
    throw new Error("Choose a supported film format.");
  }
  if (projection === "equirectangular-360" && (stereo !== "mono" || width !== height * 2)) {
    throw new Error("360 export requires a monoscopic 2:1 frame.");
  }
  if (isImmersive(filled) && container !== "mp4") {
    throw new Error("Immersive exports use MP4 with projection metadata.");
  }
  if (!Number.isFinite(baselineMm) || baselineMm < 1 || baselineMm > 100) {
    throw new Error("Stereo baseline must be between 1 and 100 mm.");
  }
  if (
    !isEvenSide(width, maxWidth) ||
    !isEvenSide(height, maxHeight) ||
    (stereo === "left-right" && width % 4 !== 0)
  ) {
    throw new Error("Export size must use even dimensions up to 4096 × 2048.");
  }
  const frames = end - start + 1;
  const secondsPerFrame = document.fps.denominator / document.fps.numerator;
  // Compared as integers so that exactly two minutes pass.
  if (frames * document.fps.denominator > maxSeconds * document.fps.numerator || frames > maxFrames) {
    throw new Error("Export up to two minutes at a time. Shorten the In/Out range.");
  }
  return { frames, secondsPerFrame };
}

/** A key frame every two seconds, so players can seek without decoding the whole film. */
export function keyFrameInterval(secondsPerFrame: number): number {
  return Math.max(1, Math.floor(2 / secondsPerFrame + 0.5));
}

export function isKeyFrame(index: number, secondsPerFrame: number): boolean {
  return index % keyFrameInterval(secondsPerFrame) === 0;
}
