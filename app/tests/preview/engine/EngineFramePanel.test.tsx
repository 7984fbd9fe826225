import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { readToolchainReport } from "../../../src/agent";
import { EngineFramePanel } from "../../../src/preview/EngineFramePanel";
import { buildButtonText, buildPoll } from "../../../src/preview/engine/buildState";
import { checkStatus } from "../../../src/preview/engine/frameStatus";

const mocks = vi.hoisted(() => ({
  toolchains: vi.fn(),
  projects: { capture: vi.fn(), openEditor: vi.fn(), build: vi.fn(), buildStatus: vi.fn() },
}));
vi.mock("../../../src/agent", async (original) => ({
  ...(await original<typeof import("../../../src/agent")>()),
  api: { toolchains: mocks.toolchains, projects: mocks.projects },
}));

// The tool probe's answer as the agent sends it (always with a Unity record); the endpoint reads it
// by type.
type Toolchains = Record<string, unknown>;
const probe = (raw: Toolchains) =>
  mocks.toolchains.mockResolvedValue(readToolchainReport({ unity: {}, ...raw }));

const allTools: Toolchains = {
  unity: { cli: true, editors: [{ version: "6000.0.32f1" }] },
  unreal: { editors: [{ version: "5.5.1" }] },
  xcode: { version: "16.2", visionOS: ["2.2"] },
};

let urls = 0;
beforeEach(() => {
  probe(allTools);
  mocks.projects.buildStatus.mockResolvedValue({ state: "idle" });
  URL.createObjectURL = vi.fn(() => `blob:frame-${++urls}`);
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

function show(kind: string, { installing = false, template = `${kind}-quest-developer` } = {}) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <EngineFramePanel projectId="p1" kind={kind} installing={installing} template={template} />
    </QueryClientProvider>,
  );
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("what is missing", () => {
  test.each<[string, string, Toolchains, string]>([
    [
      "Unity without an editor",
      "unity",
      {},
      "No Unity Editor was found on this computer. Install Unity 6 with Unity Hub (with the Android module for headsets); Quillmoor finds it by itself.",
    ],
    [
      "Unity without the CLI",
      "unity",
      { unity: { editors: [{ version: "6000.0.1f1" }] } },
      "The Unity CLI is not installed. It is what lets Quillmoor render frames and check the project; get the Unity CLI.",
    ],
    [
      "no Xcode",
      "visionos",
      {},
      "Xcode was not found on this Mac. Install it from the App Store and open it once; Quillmoor finds it by itself.",
    ],
    [
      "Xcode without a visionOS simulator",
      "visionos",
      { xcode: { version: "16.2", visionOS: [] } },
      "Xcode has no visionOS simulator yet. In Xcode: Settings → Components, add the visionOS platform.",
    ],
    [
      "an Unreal Engine 4 editor alone",
      "unreal",
      { unreal: { editors: [{ version: "4.27.2" }] } },
      "Unreal Engine 5 was not found on this computer. Get it with the Epic Games Launcher; Quillmoor finds it by itself.",
    ],
  ])("%s: explained, and capture, open and build are disabled", async (_name, kind, tools, text) => {
    probe(tools);
    show(kind);
    await waitFor(() =>
      expect(
        screen.getByText((_, element) => element?.tagName === "P" && element.textContent === text),
      ).toBeTruthy(),
    );
    for (const candidate of screen.getAllByRole("button"))
      expect((candidate as HTMLButtonElement).disabled, candidate.textContent ?? "").toBe(true);
  });
});

describe("the frame panel", () => {
  test("the visionOS panel has no build button; Unity and Unreal have one", async () => {
    show("visionos");
    await screen.findByText(/Run the app to see its window/);
    expect(screen.queryByRole("button", { name: /Build/ })).toBeNull();
    cleanup();
    show("unreal");
    await screen.findByRole("button", { name: "Build for headset" });
  });

  test.each<[string, string, string, boolean]>([
    ["ok with a warning", "ok: 1 warning", "1 warning", false],
    ["a failed scene", "failed: scene did not load", "scene did not load", true],
  ])("a capture's check, %s", async (_name, check, text, red) => {
    mocks.projects.capture.mockResolvedValue({ image: new Blob(["png"]), check });
    show("unity");
    await waitFor(() => expect(button("Capture a frame").disabled).toBe(false));
    fireEvent.click(button("Capture a frame"));
    const status = await screen.findByText(text);
    expect(status.className.includes("text-rose-400")).toBe(red);
    expect(screen.getByAltText("The main camera's view in play mode").getAttribute("src")).toMatch(
      /^blob:frame-/,
    );
  });

  test("the first capture shows the slow text; a new frame replaces the old one, whose URL is revoked, and so on unmount", async () => {
    let finish: (value: unknown) => void = () => undefined;
    mocks.projects.capture.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    const view = show("unreal");
    await waitFor(() => expect(button("Take a picture").disabled).toBe(false));
    fireEvent.click(button("Take a picture"));
    await screen.findByRole("button", { name: "Building the level…" });
    screen.getByText(/The first picture on a computer takes many minutes/);
    finish({ image: new Blob(["1"]), check: "ok: fine" });
    const first = (await screen.findByAltText("The game, from where the person's eyes start")).getAttribute(
      "src",
    );
    fireEvent.click(button("Take a picture"));
    await screen.findByRole("button", { name: "Rendering…" });
    finish({ image: new Blob(["2"]), check: "ok: fine" });
    await waitFor(() => expect(URL.revokeObjectURL).toHaveBeenCalledWith(first));
    const second = screen.getByAltText("The game, from where the person's eyes start").getAttribute("src");
    view.unmount();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith(second);
  });

  test("a failed capture or editor launch shows the agent's text in red", async () => {
    mocks.projects.openEditor.mockRejectedValue(new Error("Unity did not start."));
    show("unity");
    await waitFor(() => expect(button("Open in Unity").disabled).toBe(false));
    fireEvent.click(button("Open in Unity"));
    expect((await screen.findByText("Unity did not start.")).className).toContain("text-rose-400");
  });

  test("while the first install runs: the install note, capture disabled", async () => {
    show("unity", { installing: true });
    await screen.findByText(
      "The project is being built for the first time (Unity opens it and compiles it). The preview is ready after that.",
    );
    expect(button("Capture a frame").disabled).toBe(true);
  });

  test("a build on the unity-ar-developer template sends install false and reads Build Android app", async () => {
    mocks.projects.build.mockResolvedValue(undefined);
    show("unity", { template: "unity-ar-developer" });
    await waitFor(() => expect(button("Build Android app").disabled).toBe(false));
    fireEvent.click(button("Build Android app"));
    await waitFor(() => expect(mocks.projects.build).toHaveBeenCalledWith("p1", false));
  });
});

describe("build and check texts", () => {
  test.each<[string, Parameters<typeof buildButtonText>[0], boolean, string, number | false]>([
    ["idle", { state: "idle" }, false, "Build for headset", false],
    ["idle export", { state: "idle" }, true, "Build Android app", false],
    ["building", { state: "building" }, false, "Building…", 3000],
    ["installing", { state: "installing" }, true, "Installing…", 3000],
    ["failed", { state: "failed" }, false, "Build for headset", false],
  ])("%s", (_name, status, androidExport, text, poll) => {
    expect(buildButtonText(status, androidExport)).toBe(text);
    expect(buildPoll(status)).toBe(poll);
  });

  test.each<[string, ReturnType<typeof checkStatus>]>([
    ["ok: 1 warning", { text: "1 warning", failed: false }],
    ["failed: scene did not load", { text: "scene did not load", failed: true }],
    ["ok", { text: "ok", failed: false }],
    ["", null],
    ["%E0%A4%A", null],
  ])("check %j", (check, status) => {
    expect(checkStatus(check)).toEqual(status);
  });
});
