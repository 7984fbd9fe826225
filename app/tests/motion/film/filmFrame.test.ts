// @vitest-environment node
// Which preview PNGs go to the encoder as decoded and which are drawn over black first: a PNG that
// may hold transparent pixels must not reach the encoder as it is, since the encoder drops alpha
// and would keep the colour under a transparent pixel.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pngIsOpaque, withFramePicture } from "../../../src/motion/film/filmFrame";

function chunk(type: string, data: number[] = []): number[] {
  const length = [24, 16, 8, 0].map((shift) => (data.length >>> shift) & 255);
  // The CRC is not read.
  return [...length, ...[...type].map((c) => c.charCodeAt(0)), ...data, 0, 0, 0, 0];
}

const signature = [137, 80, 78, 71, 13, 10, 26, 10];
const header = (colourType: number) => chunk("IHDR", [0, 0, 7, 128, 0, 0, 4, 56, 8, colourType, 0, 0, 0]);

function png(colourType: number, ...between: number[][]): Uint8Array {
  return new Uint8Array([
    ...signature,
    ...header(colourType),
    ...between.flat(),
    ...chunk("IDAT", [1, 2, 3]),
  ]);
}

describe("pngIsOpaque", () => {
  it.each([
    ["RGB", png(2), true],
    ["grey", png(0), true],
    ["palette", png(3), true],
    [
      "RGB with a colour profile chunk first",
      png(2, chunk("sRGB", [0]), chunk("pHYs", Array(9).fill(0))),
      true,
    ],
    ["RGBA", png(6), false],
    ["grey with alpha", png(4), false],
    ["RGB with a transparency chunk", png(2, chunk("tRNS", [0, 0, 0, 0, 0, 0])), false],
    ["palette with a transparency chunk", png(3, chunk("PLTE", [0, 0, 0]), chunk("tRNS", [0])), false],
    ["cut before its data chunk", png(2).slice(0, 40), false],
    [
      "a chunk whose length runs past the head",
      new Uint8Array([...signature, ...header(2), 0, 0, 255, 255]),
      false,
    ],
    ["another signature", new Uint8Array([0, ...png(2).slice(1)]), false],
    [
      "a first chunk that is not the header",
      new Uint8Array([...signature, ...chunk("IDAT", Array(13).fill(0))]),
      false,
    ],
    ["empty", new Uint8Array(), false],
  ])("%s: %s", (_case, bytes, opaque) => {
    expect(pngIsOpaque(bytes)).toBe(opaque);
  });

  it("reads a head that is a view into a larger buffer", () => {
    const bytes = png(2);
    const larger = new Uint8Array(bytes.length + 5);
    larger.set(bytes, 5);
    expect(pngIsOpaque(larger.subarray(5))).toBe(true);
  });
});

describe("withFramePicture", () => {
  const bitmap = { width: 1920, height: 1080, close: vi.fn() };
  const drawn: unknown[][] = [];
  const canvas = { id: "canvas" };
  const context = {
    canvas,
    fillStyle: "",
    fillRect: (...args: unknown[]) => drawn.push(["fill", context.fillStyle, ...args]),
    drawImage: (...args: unknown[]) => drawn.push(["draw", ...args]),
  };
  const surface = vi.fn(() => context as unknown as CanvasRenderingContext2D);

  beforeEach(() => {
    drawn.length = 0;
    surface.mockClear();
    bitmap.close.mockClear();
    vi.stubGlobal(
      "createImageBitmap",
      vi.fn(async () => bitmap),
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  const blob = (bytes: Uint8Array) => new Blob([bytes as BlobPart], { type: "image/png" });

  it.each([
    {
      case: "an opaque PNG of the film's size is encoded as decoded",
      bytes: png(2),
      size: [1920, 1080],
      direct: true,
    },
    { case: "a PNG with alpha is drawn over black", bytes: png(6), size: [1920, 1080], direct: false },
    { case: "an opaque PNG of another size is scaled", bytes: png(2), size: [1280, 720], direct: false },
  ])("$case", async ({ bytes, size: [width, height], direct }) => {
    const picture = await withFramePicture(blob(bytes), width, height, surface, (p) => p);
    expect(bitmap.close).toHaveBeenCalledOnce();
    if (direct) {
      expect(picture).toBe(bitmap);
      expect(surface).not.toHaveBeenCalled();
    } else {
      expect(picture).toBe(canvas);
      expect(drawn).toEqual([
        ["fill", "#000", 0, 0, width, height],
        ["draw", bitmap, 0, 0, width, height],
      ]);
    }
  });

  it("releases the bitmap when its use fails", async () => {
    const failing = withFramePicture(blob(png(2)), 1920, 1080, surface, () => {
      throw new Error("encoder closed");
    });
    await expect(failing).rejects.toThrow("encoder closed");
    expect(bitmap.close).toHaveBeenCalledOnce();
  });
});
