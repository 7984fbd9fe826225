// Reading MP4 boxes and marking a finished film as side-by-side stereo or 360° with the spherical
// video boxes. Only the index box is rewritten: the media lie before it, so no chunk offset moves.

import { joinedBytes } from "../../agent/bytes";

export interface Mp4Box {
  type: string;
  start: number;
  end: number;
  /** 8, or 16 with a 64-bit size. */
  header: number;
}

export type FilmProjection = "flat" | "equirectangular-360";
export type FilmStereo = "mono" | "left-right";

const maxBoxes = 100000;
const maxNesting = 6;
const visualEntryFixedBytes = 78;
const containers = new Set(["moov", "trak", "mdia", "minf", "stbl"]);
const videoEntries = new Set(["avc1", "avc3", "hvc1", "hev1", "vp09", "av01"]);
const encoder = new TextEncoder();

function typeAt(bytes: Uint8Array, offset: number): string {
  return String.fromCharCode(bytes[offset], bytes[offset + 1], bytes[offset + 2], bytes[offset + 3]);
}

function view(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

/** The boxes that follow each other from `start` to the end of `bytes`. */
export function readMp4Boxes(bytes: Uint8Array, start = 0): Mp4Box[] {
  const data = view(bytes);
  const boxes: Mp4Box[] = [];
  let offset = start;
  while (offset < bytes.length) {
    if (bytes.length - offset < 8) throw new Error("Incomplete MP4 box.");
    let size = data.getUint32(offset);
    let header = 8;
    if (size === 1) {
      if (bytes.length - offset < 16) throw new Error("Incomplete MP4 size.");
      size = Number(data.getBigUint64(offset + 8));
      header = 16;
    } else if (size === 0) {
      size = bytes.length - offset;
    }
    if (
      !Number.isSafeInteger(size) ||
      size < header ||
      offset + size > bytes.length ||
      boxes.length >= maxBoxes
    ) {
      throw new Error("Invalid MP4 box size.");
    }
    boxes.push({ type: typeAt(bytes, offset + 4), start: offset, end: offset + size, header });
    offset += size;
  }
  return boxes;
}

/** A box with an 8-byte header around its contents. */
export function mp4Box(type: string, ...contents: Uint8Array[]): Uint8Array {
  const body = joinedBytes(contents);
  const box = new Uint8Array(8 + body.length);
  view(box).setUint32(0, box.length);
  box.set(encoder.encode(type), 4);
  box.set(body, 8);
  return box;
}

/** A full box of version 0 with no flags. */
export function mp4FullBox(type: string, ...contents: Uint8Array[]): Uint8Array {
  return mp4Box(type, new Uint8Array(4), ...contents);
}

function stereoBox(stereo: FilmStereo): Uint8Array {
  return mp4FullBox("st3d", Uint8Array.of(stereo === "left-right" ? 2 : 0));
}

function sphericalBox(): Uint8Array {
  const header = mp4FullBox("svhd", encoder.encode("Quillmoor\0"));
  const pose = mp4FullBox("prhd", new Uint8Array(12));
  const bounds = mp4FullBox("equi", new Uint8Array(16));
  return mp4Box("sv3d", header, mp4Box("proj", pose, bounds));
}

interface Rewrite {
  added: Uint8Array[];
  videoEntries: number;
}

function content(bytes: Uint8Array, box: Mp4Box): Uint8Array {
  return bytes.subarray(box.start + box.header, box.end);
}

function rewriteEntry(bytes: Uint8Array, entry: Mp4Box, rewrite: Rewrite): Uint8Array {
  if (!videoEntries.has(entry.type)) return bytes.subarray(entry.start, entry.end);
  rewrite.videoEntries += 1;
  const body = content(bytes, entry);
  if (body.length < visualEntryFixedBytes) throw new Error("Invalid MP4 video sample entry.");
  const children = readMp4Boxes(body, visualEntryFixedBytes);
  if (children.some(({ type }) => type === "sv3d" || type === "st3d")) {
    throw new Error("Video already contains spatial metadata.");
  }
  return mp4Box(entry.type, body, ...rewrite.added);
}

function rewriteSampleDescriptions(bytes: Uint8Array, box: Mp4Box, rewrite: Rewrite): Uint8Array {
  const body = content(bytes, box);
  if (body.length < 8) throw new Error("Invalid MP4 sample descriptions.");
  const entries = readMp4Boxes(body, 8);
  if (entries.length !== view(body).getUint32(4)) throw new Error("Invalid MP4 sample description count.");
  return mp4Box("stsd", body.subarray(0, 8), ...entries.map((entry) => rewriteEntry(body, entry, rewrite)));
}

function rewriteBoxes(
  bytes: Uint8Array,
  boxes: readonly Mp4Box[],
  level: number,
  rewrite: Rewrite,
): Uint8Array[] {
  if (level > maxNesting) throw new Error("Unexpected MP4 nesting.");
  return boxes.map((box) => {
    if (containers.has(box.type)) {
      const body = content(bytes, box);
      return mp4Box(box.type, ...rewriteBoxes(body, readMp4Boxes(body), level + 1, rewrite));
    }
    if (box.type === "stsd") return rewriteSampleDescriptions(bytes, box, rewrite);
    return bytes.subarray(box.start, box.end);
  });
}

/** The film with its only video sample entry marked for stereo or 360° players. */
export function addProjectionMetadata(
  bytes: Uint8Array,
  projection: FilmProjection,
  stereo: FilmStereo,
): Uint8Array {
  const parts = projectionMetadataParts(bytes, projection, stereo);
  return joinedBytes(parts);
}

/**
 * The same film as consecutive parts: the media before and after the index are views of the given
 * bytes, so a large film is not copied again before it becomes a file.
 */
export function projectionMetadataParts(
  bytes: Uint8Array,
  projection: FilmProjection,
  stereo: FilmStereo,
): Uint8Array[] {
  if (
    (projection !== "flat" && projection !== "equirectangular-360") ||
    (stereo !== "mono" && stereo !== "left-right")
  ) {
    throw new Error("Unsupported film projection.");
  }
  if (projection === "flat" && stereo === "mono") return [bytes];
  const top = readMp4Boxes(bytes);
  const moovs = top.filter(({ type }) => type === "moov");
  const mdats = top.filter(({ type }) => type === "mdat");
  const moov = moovs[0];
  if (
    moovs.length !== 1 ||
    mdats.length === 0 ||
    top.some(({ type }) => type === "moof") ||
    mdats.some(({ end }) => end > moov.start)
  ) {
    throw new Error("Spatial metadata requires a nonfragmented MP4 with metadata after its media.");
  }
  const added = [stereoBox(stereo)];
  if (projection === "equirectangular-360") added.push(sphericalBox());
  const rewrite: Rewrite = { added, videoEntries: 0 };
  const [rewritten] = rewriteBoxes(bytes, [moov], 0, rewrite);
  if (rewrite.videoEntries !== 1) throw new Error("Export must contain exactly one video sample entry.");
  return [bytes.subarray(0, moov.start), rewritten, bytes.subarray(moov.end)];
}
