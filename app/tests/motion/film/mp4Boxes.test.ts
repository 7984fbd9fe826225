import { describe, expect, it } from "vitest";
import { addProjectionMetadata, mp4Box, mp4FullBox, readMp4Boxes } from "../../../src/motion/film/mp4Boxes";

const text = (value: string) => new TextEncoder().encode(value);
const u32 = (value: number) => {
  const bytes = new Uint8Array(4);
  new DataView(bytes.buffer).setUint32(0, value);
  return bytes;
};
const sizeAt = (bytes: Uint8Array, offset: number) =>
  new DataView(bytes.buffer, bytes.byteOffset).getUint32(offset);

function sampleEntry(type: string, ...children: Uint8Array[]) {
  return mp4Box(type, new Uint8Array(78).fill(7), ...children);
}

function track(...entries: Uint8Array[]) {
  const stsd = mp4FullBox("stsd", u32(entries.length), ...entries);
  return mp4Box("trak", mp4Box("mdia", mp4Box("minf", mp4Box("stbl", stsd, mp4Box("stts", u32(0))))));
}

/** A small film as the muxer lays it out: media first, then the index with a video and an audio track. */
function film(tracks = [track(sampleEntry("avc1", mp4Box("avcC", u32(1)))), track(mp4Box("mp4a", u32(0)))]) {
  const ftyp = mp4Box("ftyp", text("isom"));
  const mdat = mp4Box("mdat", new Uint8Array(40).fill(9));
  const moov = mp4Box("moov", mp4Box("mvhd", u32(0)), ...tracks);
  return Uint8Array.from([...ftyp, ...mdat, ...moov]);
}

function findPath(bytes: Uint8Array, path: string[]) {
  let boxes = readMp4Boxes(bytes);
  let found;
  let base = bytes;
  for (const [index, type] of path.entries()) {
    found = boxes.find((box) => box.type === type);
    if (!found) throw new Error(`no ${type}`);
    const body = base.subarray(found.start + found.header, found.end);
    const skip = type === "stsd" ? 8 : path[index] === "avc1" ? 78 : 0;
    if (index < path.length - 1) {
      boxes = readMp4Boxes(body, skip);
      base = body;
    }
  }
  return { box: found!, base };
}

const nested = ["moov", "trak", "mdia", "minf", "stbl", "stsd", "avc1"];

describe("readMp4Boxes", () => {
  it("reads 64-bit sizes and a last box of size 0", () => {
    const large = Uint8Array.from([0, 0, 0, 1, ...text("mdat"), 0, 0, 0, 0, 0, 0, 0, 20, 1, 2, 3, 4]);
    const rest = Uint8Array.from([0, 0, 0, 0, ...text("free"), 5, 5]);
    expect(readMp4Boxes(Uint8Array.from([...large, ...rest]))).toEqual([
      { type: "mdat", start: 0, end: 20, header: 16 },
      { type: "free", start: 20, end: 30, header: 8 },
    ]);
  });

  it.each([
    [
      "a box running one past the end",
      Uint8Array.from([0, 0, 0, 9, ...text("free")]),
      "Invalid MP4 box size.",
    ],
    ["a size below its header", Uint8Array.from([0, 0, 0, 7, ...text("free")]), "Invalid MP4 box size."],
    [
      "a 64-bit size below its header",
      Uint8Array.from([0, 0, 0, 1, ...text("free"), 0, 0, 0, 0, 0, 0, 0, 8]),
      "Invalid MP4 box size.",
    ],
    [
      "a size beyond safe integers",
      Uint8Array.from([0, 0, 0, 1, ...text("free"), 255, 255, 255, 255, 255, 255, 255, 255]),
      "Invalid MP4 box size.",
    ],
    ["a 64-bit size cut short", Uint8Array.from([0, 0, 0, 1, ...text("free"), 0, 0]), "Incomplete MP4 size."],
    ["a header cut short", Uint8Array.from([0, 0, 0, 8, ...text("fr")]), "Incomplete MP4 box."],
  ])("refuses %s", (_name, bytes, message) => {
    expect(() => readMp4Boxes(bytes)).toThrow(message);
  });

  it("throws only its own texts for a film cut at any offset", () => {
    const bytes = film();
    const messages = new Set<string>();
    for (let cut = 1; cut < bytes.length; cut += 1) {
      try {
        addProjectionMetadata(bytes.subarray(0, cut), "flat", "left-right");
      } catch (error) {
        messages.add((error as Error).message);
      }
    }
    expect([...messages].sort()).toEqual(
      [
        "Incomplete MP4 box.",
        "Invalid MP4 box size.",
        "Spatial metadata requires a nonfragmented MP4 with metadata after its media.",
      ].sort(),
    );
  });
});

describe("addProjectionMetadata", () => {
  it("answers a flat mono film unchanged", () => {
    const bytes = film();
    expect(addProjectionMetadata(bytes, "flat", "mono")).toBe(bytes);
  });

  it("adds a 13-byte stereo box to the video entry and grows every parent by 13", () => {
    const bytes = film();
    const out = addProjectionMetadata(bytes, "flat", "left-right");
    const moovStart = readMp4Boxes(bytes).find((box) => box.type === "moov")!.start;
    expect(out.length).toBe(bytes.length + 13);
    expect(out.subarray(0, moovStart)).toEqual(bytes.subarray(0, moovStart));
    for (let depth = 1; depth <= nested.length; depth += 1) {
      const before = findPath(bytes, nested.slice(0, depth)).box;
      const after = findPath(out, nested.slice(0, depth)).box;
      expect(after.end - after.start, nested[depth - 1]).toBe(before.end - before.start + 13);
    }
    const { box, base } = findPath(out, nested);
    const tail = base.subarray(box.end - 13, box.end);
    expect([...tail]).toEqual([0, 0, 0, 13, ...text("st3d"), 0, 0, 0, 0, 2]);
  });

  it("adds a mono stereo box and the 90-byte spherical box for 360°", () => {
    const bytes = film();
    const out = addProjectionMetadata(bytes, "equirectangular-360", "mono");
    expect(out.length).toBe(bytes.length + 103);
    const { box, base } = findPath(out, nested);
    const added = base.subarray(box.end - 103, box.end);
    expect([...added.subarray(0, 13)]).toEqual([0, 0, 0, 13, ...text("st3d"), 0, 0, 0, 0, 0]);
    const sv3d = added.subarray(13);
    expect(sizeAt(sv3d, 0)).toBe(90);
    expect(new TextDecoder().decode(sv3d.subarray(4, 8))).toBe("sv3d");
    expect(new TextDecoder().decode(sv3d.subarray(20, 30))).toBe("Quillmoor\0");
    expect(readMp4Boxes(sv3d.subarray(8)).map(({ type, end, start }) => [type, end - start])).toEqual([
      ["svhd", 22],
      ["proj", 60],
    ]);
    expect(readMp4Boxes(sv3d.subarray(38)).map(({ type, end, start }) => [type, end - start])).toEqual([
      ["prhd", 24],
      ["equi", 28],
    ]);
  });

  const video = () => track(sampleEntry("avc1"));
  const moovFirst = () => {
    const bytes = film();
    const [ftyp, mdat, moov] = readMp4Boxes(bytes);
    return Uint8Array.from([ftyp, moov, mdat].flatMap((box) => [...bytes.subarray(box.start, box.end)]));
  };
  const nest = (depth: number, inner: Uint8Array): Uint8Array =>
    depth === 0 ? inner : mp4Box("trak", nest(depth - 1, inner));
  const withMoof = () => Uint8Array.from([...film(), ...mp4Box("moof", u32(0))]);

  it.each([
    [
      "its index before its media",
      moovFirst,
      "Spatial metadata requires a nonfragmented MP4 with metadata after its media.",
    ],
    ["a fragment", withMoof, "Spatial metadata requires a nonfragmented MP4 with metadata after its media."],
    [
      "marks already present",
      () => film([track(sampleEntry("avc1", mp4FullBox("st3d", Uint8Array.of(0))))]),
      "Video already contains spatial metadata.",
    ],
    [
      "two video tracks",
      () => film([video(), video()]),
      "Export must contain exactly one video sample entry.",
    ],
    [
      "no video track",
      () => film([track(mp4Box("mp4a", u32(0)))]),
      "Export must contain exactly one video sample entry.",
    ],
    [
      "a short video entry",
      () => film([track(mp4Box("avc1", new Uint8Array(77)))]),
      "Invalid MP4 video sample entry.",
    ],
    [
      "a wrong entry count",
      () =>
        film([
          Uint8Array.from(
            mp4Box(
              "trak",
              mp4Box("mdia", mp4Box("minf", mp4Box("stbl", mp4FullBox("stsd", u32(2), sampleEntry("avc1"))))),
            ),
          ),
        ]),
      "Invalid MP4 sample description count.",
    ],
    [
      "a short sample description",
      () => film([mp4Box("trak", mp4Box("stbl", mp4Box("stsd", u32(0))))]),
      "Invalid MP4 sample descriptions.",
    ],
    [
      "a child past its parent's end",
      () => film([mp4Box("trak", Uint8Array.from([0, 0, 0, 9, ...text("free")]))]),
      "Invalid MP4 box size.",
    ],
    [
      "nesting deeper than the index allows",
      () => film([nest(7, sampleEntry("avc1"))]),
      "Unexpected MP4 nesting.",
    ],
  ])("refuses a film with %s", (_name, make, message) => {
    expect(() => addProjectionMetadata(make(), "flat", "left-right")).toThrow(message);
  });

  it.each([
    ["cubemap", "mono"],
    ["flat", "top-bottom"],
  ])("refuses projection %s with %s", (projection, stereo) => {
    expect(() => addProjectionMetadata(film(), projection as "flat", stereo as "mono")).toThrow(
      "Unsupported film projection.",
    );
  });
});
