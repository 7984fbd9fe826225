// The film formats the panel offers, their sizes, and what is sent with a saved film.
import type { FilmMetadata, SpatialVideoRequest } from "../../agent/films";
import type { FilmContainer } from "./filmRange";
import type { FilmProjection, FilmStereo } from "./mp4Boxes";
import { takeBaseName } from "./timelineExport";

export type FilmFormat = "mp4" | "360" | "stereo" | "apple" | "apple360" | "webm";
type SizeFamily = "flat" | "sphere" | "stereo";

export interface FilmFormatInfo {
  value: FilmFormat;
  label: string;
  projection: FilmProjection;
  stereo: FilmStereo;
  container: FilmContainer;
  sizes: SizeFamily;
}

export const filmFormats: readonly FilmFormatInfo[] = [
  {
    value: "mp4",
    label: "2D video · MP4",
    projection: "flat",
    stereo: "mono",
    container: "mp4",
    sizes: "flat",
  },
  {
    value: "360",
    label: "360° video · YouTube / headsets",
    projection: "equirectangular-360",
    stereo: "mono",
    container: "mp4",
    sizes: "sphere",
  },
  {
    value: "stereo",
    label: "Stereo 3D · side-by-side MP4",
    projection: "flat",
    stereo: "left-right",
    container: "mp4",
    sizes: "stereo",
  },
  {
    value: "apple",
    label: "Apple spatial video · MV-HEVC",
    projection: "flat",
    stereo: "left-right",
    container: "mp4",
    sizes: "stereo",
  },
  {
    value: "apple360",
    label: "Apple 360° video · HEVC / APMP",
    projection: "equirectangular-360",
    stereo: "mono",
    container: "mp4",
    sizes: "sphere",
  },
  {
    value: "webm",
    label: "2D video · WebM",
    projection: "flat",
    stereo: "mono",
    container: "webm",
    sizes: "flat",
  },
];

export const filmSizes: Record<SizeFamily, readonly { width: number; height: number }[]> = {
  flat: [
    { width: 1280, height: 720 },
    { width: 1920, height: 1080 },
  ],
  sphere: [
    { width: 2048, height: 1024 },
    { width: 4096, height: 2048 },
  ],
  stereo: [
    { width: 2560, height: 720 },
    { width: 3840, height: 1080 },
  ],
};

export function formatInfo(format: FilmFormat): FilmFormatInfo {
  return filmFormats.find(({ value }) => value === format) ?? filmFormats[0];
}

export function isAppleFormat(format: FilmFormat): boolean {
  return format === "apple" || format === "apple360";
}

export function sizeLabel(format: FilmFormat, size: { width: number; height: number }): string {
  return `${size.width} × ${size.height}${formatInfo(format).stereo === "left-right" ? " · both eyes" : ""}`;
}

/** The width / height that one eye's camera frames. */
export function filmAspectRatio(format: FilmFormat, size: { width: number; height: number }): number {
  const info = formatInfo(format);
  if (info.stereo === "left-right") return size.width / 2 / size.height;
  if (info.projection === "equirectangular-360") return 16 / 9;
  return size.width / size.height;
}

/** The horizontal field of view of one eye from a vertical one, in degrees. */
export function horizontalFov(verticalDegrees: number, eyeWidth: number, height: number): number {
  const half = (verticalDegrees * Math.PI) / 360;
  return (2 * Math.atan(Math.tan(half) * (eyeWidth / height)) * 180) / Math.PI;
}

export function filmMetadata(
  takePath: string,
  format: FilmFormat,
  baselineMm: number,
  hfov: number | undefined,
): FilmMetadata {
  const { projection, stereo } = formatInfo(format);
  return {
    title: takeBaseName(takePath) || "Film",
    projection,
    stereo,
    ...(stereo === "left-right" && { baselineMm, ...(hfov !== undefined && { horizontalFovDegrees: hfov }) }),
  };
}

export function spatialRequest(
  format: "apple" | "apple360",
  saved: { video: string; videoRevision: SpatialVideoRequest["sourceRevision"]; manifest: string },
  baselineMm: number,
  hfov: number | undefined,
): SpatialVideoRequest {
  const apple = format === "apple";
  return {
    source: saved.video,
    sourceRevision: saved.videoRevision,
    output: saved.video.replace(/\.mp4$/, apple ? ".spatial.mov" : ".360.mov"),
    ...(apple && { baselineMm, horizontalFovDegrees: hfov, disparityAdjustment: 0 }),
    profile: apple ? "mv-hevc" : "apmp-hevc",
    manifest: saved.manifest,
  };
}

/** The film player the agent writes beside a film's manifest, on the preview's origin. */
export function filmPlayerUrl(manifest: string, previewAddress: string): string {
  const path = manifest.replace(/^public\//, "/").replace(/film\.film\.json$/, "index.html");
  return new URL(path, previewAddress).href;
}
