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

// The audition reduced to what it gets: the files its loader returns and the selection.
vi.mock("../../../src/content3d/audition/ModelAuditionSession", async () => {
  const { useEffect, useState } = await import("react");
  return {
    ModelAuditionSession: ({
      loadFiles,
      onRetry,
      selectedPrim,
    }: {
      loadFiles: (signal: AbortSignal) => Promise<[string, Uint8Array][]>;
      onRetry: () => void;
      selectedPrim: string | null;
    }) => {
      const [loaded, setLoaded] = useState("nothing yet");
      useEffect(() => {
        const controller = new AbortController();
        loadFiles(controller.signal).then(
          (files) => setLoaded(files.map(([name, bytes]) => `${name} (${bytes.length} bytes)`).join(", ")),
          (error: Error) => setLoaded(error.message),
        );
        return () => controller.abort();
      }, [loadFiles]);
      return (
        <div>
          <p>{`Audition of ${loaded}, selecting ${selectedPrim}`}</p>
          <button type="button" onClick={onRetry}>
            Retry preview
          </button>
        </div>
      );
    },
  };
});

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
    expect(await screen.findByText(/^Audition of /)).toBeTruthy();
  });

  it("plays the agent's GLB of the scene at its revision with the notes it carries", async () => {
    vi.spyOn(api.usd, "files").mockResolvedValue({ files: [{ path: "s.usda", bytes: 3 }], animated: true });
    const preview = vi.spyOn(api.usd, "preview").mockResolvedValue({
      // The test environment's Blob has no arrayBuffer(); the preview reads nothing else.
      blob: { arrayBuffer: async () => new TextEncoder().encode("glTF1234").buffer } as Blob,
      report: { warnings: ["a", "b", "c"], unsupported: [], warningCount: 40, unsupportedCount: 0 },
    });
    render(<UsdModelPreview projectId="p1" path="s.usda" revision="r7" selectedPrim="/World/Arm" />);
    fireEvent.click(await screen.findByText("Play its animation"));
    expect(await screen.findByText("Audition of preview.glb (8 bytes), selecting /World/Arm")).toBeTruthy();
    expect(preview).toHaveBeenCalledWith("p1", "s.usda", "r7", expect.any(AbortSignal));
    expect(screen.getByText("Preview differences (40)")).toBeTruthy();
    expect(
      screen.getByText(
        "Showing 3 of 40 notes. Export a GLB from the scene tools to see the full conversion report.",
      ),
    ).toBeTruthy();
    expect(screen.queryByText("Not fully represented")).toBeNull();

    preview.mockRejectedValueOnce(new Error("The scene could not be converted."));
    fireEvent.click(screen.getByText("Retry preview"));
    expect(
      await screen.findByText("Audition of The scene could not be converted., selecting /World/Arm"),
    ).toBeTruthy();
    expect(screen.queryByText(/Preview differences/)).toBeNull();
    expect(preview).toHaveBeenCalledTimes(2);

    fireEvent.click(screen.getByText("Show the still scene"));
    await vi.waitFor(() => expect(viewerLoads).toHaveLength(2));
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
