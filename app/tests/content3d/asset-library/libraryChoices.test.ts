import { describe, expect, it } from "vitest";
import type { AssetLibraryVariant } from "../../../src/agent";
import {
  chosenItem,
  chosenVariant,
  factsLine,
  variantLabel,
} from "../../../src/content3d/asset-library/libraryChoices";
import { safeImageUrl, safeSourceUrl } from "../../../src/content3d/asset-library/safeAddresses";

const v = (path: string, format: string, bytes = 1_048_576): AssetLibraryVariant => ({
  path,
  format,
  bytes,
  importable: true,
});
const glbThenUsd = [v("a.glb", "glb"), v("a.usdz", "usd")];
const mixed = [v("a.fbx", "fbx"), v("a.glb", "glb"), v("a.usda", "usd")];

describe("the chosen variant", () => {
  it.each<[string, AssetLibraryVariant[], string | null, string, string | null]>([
    ["the format filter picks USD over a first GLB", glbThenUsd, null, "usd", "a.usdz"],
    ["without a filter GLB wins over a first FBX", mixed, null, "", "a.glb"],
    ["a chosen path wins over the filter", mixed, "a.fbx", "usd", "a.fbx"],
    ["a chosen path the package lacks falls back", mixed, "gone.obj", "", "a.glb"],
    ["a filter no variant has falls to GLB", mixed, null, "vox", "a.glb"],
    ["without GLB, the first", [v("a.ply", "ply"), v("a.vox", "vox")], null, "", "a.ply"],
    ["no variants", [], null, "", null],
  ])("%s", (_, variants, path, filter, expected) => {
    expect(chosenVariant(variants, path, filter)?.path ?? null).toBe(expected);
  });
});

describe("the chosen item", () => {
  const page = [{ id: "a" }, { id: "b" }].map((x) => ({
    ...x,
    title: x.id,
    provider: "nvidia",
    formats: [],
  }));
  it.each<[string | null, string | null]>([
    ["b", "b"],
    ["from another page", "a"],
    [null, "a"],
  ])("chosen %s → %s", (chosen, expected) => {
    expect(chosenItem(page, chosen)?.id ?? null).toBe(expected);
  });
  it("an empty page chooses nothing", () => {
    expect(chosenItem([], "a")).toBeNull();
  });
});

describe("labels", () => {
  it("names the file only when several variants share a format", () => {
    const variants = [v("x/a.glb", "glb", 2_621_440), v("y/b.glb", "glb"), v("c.usda", "usd", 52_429)];
    expect(variants.map((x) => variantLabel(x, variants))).toEqual([
      "GLB · 2.5 MB · a.glb",
      "GLB · 1.0 MB · b.glb",
      "OpenUSD · 0.1 MB",
    ]);
  });

  it.each<[string, number, AssetLibraryVariant | null, string]>([
    ["nvidia", 5, v("a.usda", "usd", 3_145_728), "3.0 MB · 5 files · OpenUSD"],
    ["scenario", 5, v("a.glb", "glb", 1_572_864), "1.5 MB · 1 file · GLB"],
    ["nvidia", 2, null, "10.0 MB · 2 files"],
    ["nvidia", 5, v("a.usda", "usd", 9_000), "9 KB · 5 files · OpenUSD"],
  ])("facts of a %s package of %d files", (provider, files, variant, expected) => {
    const detail = { id: "x", title: "x", provider, bytes: 10_485_760, files, source: "", variants: [] };
    expect(factsLine(detail, variant)).toBe(expected);
  });
});

describe("outside addresses", () => {
  it.each<[string | undefined, string | undefined, string | undefined]>([
    ["https://huggingface.co/x", "https://huggingface.co/x", "https://huggingface.co/x"],
    ["http://huggingface.co/x", undefined, undefined],
    ["javascript:alert(1)", undefined, undefined],
    ["data:image/png;base64,AA==", "data:image/png;base64,AA==", undefined],
    ["file:///etc/passwd", undefined, undefined],
    ["not a url", undefined, undefined],
    [undefined, undefined, undefined],
  ])("%s: image %s, source %s", (value, image, source) => {
    expect(safeImageUrl(value)).toBe(image);
    expect(safeSourceUrl(value)).toBe(source);
  });
});
