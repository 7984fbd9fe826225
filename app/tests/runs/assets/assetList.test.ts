import { describe, expect, it } from "vitest";
import type { ProjectAsset } from "../../../src/agent/assets";
import {
  filterAssets,
  filterButtons,
  formatBytes,
  groupByFolder,
  folderRows,
  assetRowKey,
  hasMediaPreview,
  hasThumbnail,
} from "../../../src/runs/assets/assetList";
import { previewNote } from "../../../src/runs/assets/AssetPreview";

const asset = (path: string, kind: ProjectAsset["kind"], bytes = 100): ProjectAsset => ({
  path,
  kind,
  bytes,
  modified: 1,
});

describe("formatBytes", () => {
  it.each([
    [0, "1 KB"],
    [10, "1 KB"],
    [1536, "2 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [1572864, "1.5 MB"],
    [10485759, "10.0 MB"],
    [10485760, "10 MB"],
    [12582912, "12 MB"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe("counts, filter and folders", () => {
  const assets = [
    asset("logo.png", "image"),
    asset("public/models/Robot.glb", "model"),
    asset("public/images/sky.PNG", "image"),
    asset("public/models/tree.glb", "model"),
    asset("public/sound/hit.mp3", "audio"),
  ];

  it("offers All and only the kinds present, in the labels' order", () => {
    expect(filterButtons(assets).map((button) => button.text)).toEqual([
      "All 5",
      "Models 2",
      "Images 2",
      "Sound 1",
    ]);
    expect(filterButtons([asset("a.png", "image"), asset("b.jpg", "image")])).toEqual([
      { filter: "all", text: "All 2" },
      { filter: "image", text: "Images 2" },
    ]);
    expect(filterButtons([])).toEqual([{ filter: "all", text: "All 0" }]);
  });

  it.each([
    ["all", "", 5],
    ["model", "", 2],
    ["all", "ROBOT", 1],
    ["image", "png", 2],
    ["audio", "png", 0],
    ["video", "", 0],
  ] as const)("filter %s with search %j shows %i", (filter, search, count) => {
    expect(filterAssets(assets, filter, search)).toHaveLength(count);
  });

  it('groups by folder in the order of first appearance, "." for the root', () => {
    expect(
      groupByFolder(assets).map(({ folder, assets: list }) => [folder, list.map((a) => a.path)]),
    ).toEqual([
      [".", ["logo.png"]],
      ["public/models", ["public/models/Robot.glb", "public/models/tree.glb"]],
      ["public/images", ["public/images/sky.PNG"]],
      ["public/sound", ["public/sound/hit.mp3"]],
    ]);
  });

  it("lays the groups out as lines, each heading before its files, with keys that never collide", () => {
    const rows = folderRows(assets);
    expect(rows.map((row) => (row.asset ? row.asset.path : `# ${row.folder}`))).toEqual([
      "# .",
      "logo.png",
      "# public/models",
      "public/models/Robot.glb",
      "public/models/tree.glb",
      "# public/images",
      "public/images/sky.PNG",
      "# public/sound",
      "public/sound/hit.mp3",
    ]);
    // A folder named like a file beside it still keys apart from it.
    const clash = folderRows([
      { path: "a/b", kind: "model", bytes: 1, modified: 1 },
      { path: "a/b/c.glb", kind: "model", bytes: 1, modified: 1 },
    ]);
    const keys = clash.map(assetRowKey);
    expect(new Set(keys).size).toBe(keys.length);
    expect(folderRows([])).toEqual([]);
  });

  it.each([
    [asset("a.png", "image", 12582911), true, true],
    [asset("big.png", "image", 12582912), false, true],
    [asset("a.hdr", "image"), false, false],
    [asset("a.mp4", "video"), false, true],
    [asset("a.glb", "model"), false, false],
  ])("%j: thumbnail %s, media preview %s", (record, thumbnail, media) => {
    expect(hasThumbnail(record)).toBe(thumbnail);
    expect(hasMediaPreview(record)).toBe(media);
  });
});

describe("the note of a file without a preview", () => {
  it.each<[ProjectAsset, string]>([
    [
      { ...asset("Assets/Door.prefab", "engine"), what: "Unity prefab" },
      "Unity prefab: open the project in its editor to see it.",
    ],
    [asset("Assets/Door.prefab", "engine"), "Door.prefab: open the project in its editor to see it."],
    [asset("scenes/room.usda", "model"), "Open this scene to inspect its layers and edit properties."],
    [asset("old.fbx", "model"), "No preview for .fbx files here."],
  ])("%o reads %s", (file, note) => {
    expect(previewNote(file)).toBe(note);
  });
});
