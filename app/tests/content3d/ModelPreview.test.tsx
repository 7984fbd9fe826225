import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ModelPreview } from "../../src/content3d/ModelPreview";
import { modelFactsText } from "../../src/content3d/modelFacts";

vi.mock("../../src/content3d/AssetViewerCanvas", () => ({
  default: ({ projectId, path }: { projectId: string; path: string }) => (
    <p>
      asset viewer {projectId} {path}
    </p>
  ),
}));

vi.mock("../../src/content3d/UsdModelPreview", () => ({
  default: ({ projectId, path }: { projectId: string; path: string }) => (
    <p>
      scene preview {projectId} {path}
    </p>
  ),
}));

vi.mock("../../src/content3d/ProjectModelAudition", () => ({
  default: ({ projectId, path, aspectRatio }: { projectId: string; path: string; aspectRatio?: number }) => (
    <p data-aspect-ratio={aspectRatio}>
      model audition {projectId} {path}
    </p>
  ),
}));

describe("ModelPreview", () => {
  afterEach(cleanup);

  it.each([
    ["scene.USDZ", "scene preview p1 scene.USDZ"],
    ["deep/scene.usda", "scene preview p1 deep/scene.usda"],
    ["chair.glb", "model audition p1 chair.glb"],
    ["chair.GLTF", "model audition p1 chair.GLTF"],
    ["part.STL", "asset viewer p1 part.STL"],
    ["a.b/chair.obj", "asset viewer p1 a.b/chair.obj"],
    ["box.3mf", "asset viewer p1 box.3mf"],
    ["cloud.pcd", "asset viewer p1 cloud.pcd"],
  ])("shows %s in its viewer", async (path, text) => {
    render(<ModelPreview projectId="p1" path={path} aspectRatio={16 / 10} />);
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it("hands the given aspect ratio to the model audition", async () => {
    render(<ModelPreview projectId="p1" path="chair.glb" aspectRatio={16 / 10} />);
    const audition = await screen.findByText("model audition p1 chair.glb");
    expect(audition.dataset.aspectRatio).toBe(String(16 / 10));
  });
});

describe("model facts", () => {
  it.each<[number, [number, number, number], string]>([
    [12, [1, 1, 1], "12 triangles · 1.00 × 1.00 × 1.00"],
    [1_000_000, [250, 99.994, 0], "1,000,000 triangles · 250 × 99.99 × 0.00"],
    [0, [100, 99.999, 1234.5], "0 triangles · 100 × 100.00 × 1235"],
  ])("%i triangles of %j read %j", (triangles, size, text) => {
    expect(modelFactsText({ triangles, size })).toBe(text);
  });
});
