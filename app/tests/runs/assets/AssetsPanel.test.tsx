import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MotionGlobalConfig } from "motion";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { ProjectAsset } from "../../../src/agent";

const fake = vi.hoisted(() => ({
  list: vi.fn(),
  add: vi.fn(),
  modelInfo: vi.fn(),
  raw: vi.fn(),
  dialog: vi.fn(),
  usdStatus: vi.fn(async () => ({ available: false, reason: "The USD runtime is not installed." })),
}));
vi.mock("../../../src/agent", async (original) => ({
  ...(await original<typeof import("../../../src/agent")>()),
  api: {
    assets: { list: fake.list, add: fake.add, modelInfo: fake.modelInfo, raw: fake.raw },
    usd: { status: fake.usdStatus },
  },
}));
vi.mock("../../../src/shell/dialogs", () => ({ openDialog: fake.dialog }));
vi.mock("../../../src/content3d/ModelPreview", () => ({
  ModelPreview: ({ path }: { path: string }) => <p>{`model preview of ${path}`}</p>,
}));

const { AssetsPanel } = await import("../../../src/runs/assets/AssetsPanel");

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
  vi.stubGlobal(
    "IntersectionObserver",
    class {
      constructor(private readonly report: (entries: { isIntersecting: boolean }[]) => void) {}
      observe() {
        this.report([{ isIntersecting: true }]);
      }
      disconnect() {}
    },
  );
  HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
    this.setAttribute("open", "");
  };
  HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
    this.removeAttribute("open");
  };
  URL.createObjectURL = () => "blob:test";
  URL.revokeObjectURL = () => {};
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
  vi.unstubAllGlobals();
});
beforeEach(() => vi.clearAllMocks());
afterEach(cleanup);

const asset = (path: string, kind: ProjectAsset["kind"], bytes = 2048, what?: string): ProjectAsset => ({
  path,
  kind,
  bytes,
  modified: 1,
  ...(what ? { what } : {}),
});
const folders = { model: "public/models", image: "public/images", audio: "public/sound" };
const assets = [
  asset("public/images/small.png", "image"),
  asset("public/images/huge.png", "image", 20 * 1048576),
  asset("public/models/hero.glb", "model"),
  asset("public/models/room.usdz", "model"),
  asset("public/models/old.fbx", "model"),
  asset("Assets/Door.prefab", "engine", 100, "Unity prefab"),
];

function shown() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const invalidated: unknown[] = [];
  const invalidate = client.invalidateQueries.bind(client);
  client.invalidateQueries = (filters) => {
    invalidated.push(filters?.queryKey);
    return invalidate(filters);
  };
  render(
    <QueryClientProvider client={client}>
      <AssetsPanel projectId="p1" />
    </QueryClientProvider>,
  );
  return invalidated;
}

const row = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name}`) });

describe("AssetsPanel", () => {
  beforeEach(() => {
    fake.list.mockResolvedValue({ assets, folders });
    fake.raw.mockResolvedValue(new Blob(["png"], { type: "image/png" }));
  });

  it("filters by kind and search, and clears both", async () => {
    shown();
    expect(await screen.findByRole("button", { name: "All 6" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Models 3" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Engine 1" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Images 2" }));
    fireEvent.change(screen.getByLabelText("Find an asset"), { target: { value: "door" } });
    const clear = await screen.findByRole("button", { name: "Clear filters" });
    fireEvent.click(clear);
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "All 6" }).getAttribute("aria-pressed")).toBe("true"),
    );
    expect(row("Door.prefab")).toBeTruthy();
    expect(screen.getByText("Unity prefab")).toBeTruthy();
  });

  it("reads thumbnails only for small pictures, and previews by kind", async () => {
    shown();
    await screen.findByRole("button", { name: "All 6" });
    await waitFor(() => expect(fake.raw).toHaveBeenCalledTimes(1));
    expect(fake.raw.mock.calls[0].slice(0, 2)).toEqual(["p1", "public/images/small.png"]);
    expect(fake.raw.mock.calls[0][3]).toBe(256 * 1024 * 1024);

    fireEvent.click(row("huge.png"));
    expect(await screen.findByRole("img", { name: "public/images/huge.png" })).toBeTruthy();
    fireEvent.click(row("old.fbx"));
    expect(screen.getByText("No preview for .fbx files here.")).toBeTruthy();
    fireEvent.click(row("Door.prefab"));
    expect(screen.getByText("Unity prefab: open the project in its editor to see it.")).toBeTruthy();
  });

  // The inspector is a module of its own, loaded the first time it opens.
  it("opens a USD scene in the inspector and returns to its preview", { timeout: 60_000 }, async () => {
    shown();
    fireEvent.click(await screen.findByRole("button", { name: /^room\.usdz/ }));
    expect(screen.getByText("model preview of public/models/room.usdz")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Open scene" }));
    // The inspector's first load compiles its module, which takes a while on a busy machine.
    expect(
      await screen.findByText("USD scene · public/models/room.usdz", {}, { timeout: 20_000 }),
    ).toBeTruthy();
    expect((await screen.findByRole("alert")).textContent).toBe("The USD runtime is not installed.");
    expect(screen.queryByRole("button", { name: "Close asset preview" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(await screen.findByRole("button", { name: "Close asset preview" })).toBeTruthy();
  });

  it("shows a glTF model's rig and clips", async () => {
    fake.modelInfo.mockResolvedValue({ skins: 1, joints: 24, morphTargets: 0, animations: [] });
    shown();
    fireEvent.click(await screen.findByRole("button", { name: /^hero\.glb/ }));
    expect(await screen.findByText("1 skin · 24 joints")).toBeTruthy();
    expect(screen.getByText("0 animation clips")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Export as USD" })).toBeTruthy();
  });

  it("adds nothing when the dialog is cancelled", async () => {
    fake.dialog.mockResolvedValue(null);
    const invalidated = shown();
    fireEvent.click(await screen.findByRole("button", { name: /Add/ }));
    await waitFor(() =>
      expect(fake.dialog).toHaveBeenCalledWith({ multiple: true, title: "Add assets to the project" }),
    );
    expect(fake.add).not.toHaveBeenCalled();
    expect(invalidated).toEqual([]);
  });

  it("stops at the first refused file, keeps the earlier ones listed and says why", async () => {
    fake.dialog.mockResolvedValue(["/home/me/a.png", "/home/me/notes.txt", "/home/me/b.png"]);
    fake.add
      .mockResolvedValueOnce({ path: "public/images/a.png" })
      .mockRejectedValueOnce(new Error("not an asset file: notes.txt"));
    const invalidated = shown();
    await screen.findByRole("button", { name: "All 6" });
    expect(screen.getByRole("button", { name: /Add/ }).getAttribute("title")).toBe(
      "Models go to public/models, images to public/images, sound to public/sound",
    );
    fireEvent.click(screen.getByRole("button", { name: /Add/ }));
    expect(await screen.findByText("not an asset file: notes.txt")).toBeTruthy();
    expect(fake.add).toHaveBeenCalledTimes(2);
    expect(invalidated).toEqual([
      ["assets", "p1"],
      ["files", "p1"],
    ]);
  });
});
