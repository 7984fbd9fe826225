import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Group } from "three";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../../src/agent";
import UsdModelPreview from "../../../src/content3d/usd-preview/UsdModelPreview";

const viewerLoads: { path: string; options: Record<string, unknown> }[] = [];

vi.mock("../../../src/content3d/usd/viewer", () => ({
  createViewer: () => ({
    renderer: { domElement: document.createElement("canvas") },
    scene: { add: () => {} },
    camera: {},
    requestRender: () => {},
    clear: () => {},
    frame: () => {},
    dispose: () => {},
    load: async (path: string, options: Record<string, unknown>) => {
      viewerLoads.push({ path, options });
      return {
        root: new Group(),
        info: { warnings: [{ code: "x", message: "Skeletons are not shown" }] },
        complete: Promise.resolve({ textures: 0, failed: 0 }),
        dispose: () => {},
      };
    },
  }),
}));

beforeEach(() => {
  viewerLoads.length = 0;
  vi.spyOn(api.assets, "raw").mockImplementation(async (_id, path) => new Blob([path]));
});
afterEach(() => {
  vi.restoreAllMocks();
  cleanup();
});

describe("UsdModelPreview", () => {
  it("loads the listed files into the viewer and offers the animation of an animated scene", async () => {
    vi.spyOn(api.usd, "files").mockResolvedValue({
      files: [
        { path: "s.usda", bytes: 3 },
        { path: "tex/a.png", bytes: 5 },
      ],
      animated: true,
    });
    render(<UsdModelPreview projectId="p1" path="s.usda" />);
    expect(await screen.findByText("Play its animation")).toBeTruthy();
    expect(await screen.findByText("Not shown in this view (1)")).toBeTruthy();
    expect(viewerLoads[0].path).toBe("s.usda");
    expect(Object.keys(viewerLoads[0].options.files as object).sort()).toEqual(["s.usda", "tex/a.png"]);
    expect(viewerLoads[0].options).toMatchObject({ textures: "full", maxTextureSize: 2048 });

    fireEvent.click(screen.getByText("Play its animation"));
    expect(screen.getByText("Show the still scene")).toBeTruthy();
    expect(screen.getByText("The animated scene preview is not available yet.")).toBeTruthy();
  });

  it("shows no switch for a still scene", async () => {
    vi.spyOn(api.usd, "files").mockResolvedValue({ files: [{ path: "s.usda", bytes: 3 }], animated: false });
    render(<UsdModelPreview projectId="p1" path="s.usda" onSelectPrim={() => {}} />);
    expect(await screen.findByText("Click to select · Drag to orbit · Scroll to zoom")).toBeTruthy();
    expect(screen.queryByText("Play its animation")).toBeNull();
  });

  it("shows a failure with its message and loads again on Try again", async () => {
    const files = vi
      .spyOn(api.usd, "files")
      .mockRejectedValueOnce(new Error("The USD runtime is not installed."))
      .mockResolvedValue({ files: [], animated: false });
    render(<UsdModelPreview projectId="p1" path="s.usda" />);
    expect(
      await screen.findByText("This scene could not be shown: The USD runtime is not installed."),
    ).toBeTruthy();
    fireEvent.click(screen.getByText("Try again"));
    await vi.waitFor(() => expect(files).toHaveBeenCalledTimes(2));
    await vi.waitFor(() => expect(viewerLoads).toHaveLength(1));
  });
});
