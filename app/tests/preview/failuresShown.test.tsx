// The preview tools' reads and actions against an agent that fails: with the page's own cache
// defaults, a read is asked once and its failure shows at once; a failed action says why.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MotionGlobalConfig } from "motion";
import type { ReactElement } from "react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi, type Mock } from "vitest";
import type { Project } from "../../src/agent";
import { CapturesPanel } from "../../src/preview/CapturesPanel";
import { EngineFramePanel } from "../../src/preview/EngineFramePanel";
import { HeadsetBuildButton } from "../../src/preview/engine/HeadsetBuildButton";
import { HeadsetSharePanel } from "../../src/preview/headset/HeadsetSharePanel";
import { PhoneRunControls } from "../../src/preview/PhoneRunControls";
import { UiExportDialog } from "../../src/preview/design/UiExportDialog";
import { NativeEnginesSection } from "../../src/settings/native-engines";

const mocks = vi.hoisted(() => ({
  projects: { headset: vi.fn(), buildStatus: vi.fn(), phone: vi.fn(), capture: vi.fn(), openEditor: vi.fn() },
  captures: { list: vi.fn(), cover: vi.fn(), image: vi.fn() },
  ui: { export: vi.fn() },
  headsetDevices: vi.fn(),
  toolchains: vi.fn(),
}));
vi.mock("../../src/agent", async (original) => ({
  ...(await original<typeof import("../../src/agent")>()),
  api: mocks,
}));
vi.mock("qrcode", () => ({ default: { toDataURL: async () => "data:image/png;qr" } }));
vi.mock("../../src/hosted/analytics", () => ({ analytics: { capture: () => undefined } }));

const down = () => Promise.reject(new Error("The agent is not answering."));
const project = { id: "p1", name: "Room" } as Project;

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
let client: QueryClient;
beforeEach(() => {
  // The page's cache: the library's defaults, three retries included.
  client = new QueryClient();
  mocks.projects.headset.mockResolvedValue({});
  mocks.headsetDevices.mockResolvedValue({ adb: true, devices: [] });
  mocks.captures.list.mockResolvedValue({ captures: [] });
  mocks.captures.cover.mockImplementation(down);
  mocks.toolchains.mockResolvedValue(null);
});
afterEach(() => {
  cleanup();
  client.clear();
  vi.clearAllMocks();
});

const show = (element: ReactElement) =>
  render(<QueryClientProvider client={client}>{element}</QueryClientProvider>);

describe("a failed read shows at once, asked once", () => {
  test.each<[string, Mock, () => ReactElement, string]>([
    [
      "the captures list",
      mocks.captures.list,
      () => <CapturesPanel project={project} />,
      "The agent is not answering.",
    ],
    [
      "the headset share state",
      mocks.projects.headset,
      () => <HeadsetSharePanel projectId="p1" onClose={() => {}} />,
      "The agent is not answering.",
    ],
    [
      "the USB headsets, in place of Looking for adb…",
      mocks.headsetDevices,
      () => <HeadsetSharePanel projectId="p1" onClose={() => {}} />,
      "The agent is not answering.",
    ],
    [
      "the tool probe of a native engine frame",
      mocks.toolchains,
      () => (
        <EngineFramePanel projectId="p1" kind="unity" installing={false} template="unity-quest-developer" />
      ),
      "The agent is not answering.",
    ],
    [
      "the native engines section",
      mocks.toolchains,
      () => <NativeEnginesSection />,
      "The agent is not answering.",
    ],
  ])("%s", async (_name, read, view, text) => {
    read.mockImplementation(down);
    show(view());
    expect(await screen.findByText(text, {}, { timeout: 3_000 })).toBeTruthy();
    expect(read).toHaveBeenCalledTimes(1);
    if (read === mocks.headsetDevices) expect(screen.queryByText("Looking for adb…")).toBeNull();
  });

  test.each<[string, Mock, () => ReactElement, readonly unknown[]]>([
    [
      "the headset build status",
      mocks.projects.buildStatus,
      () => <HeadsetBuildButton projectId="p1" disabled={false} androidExport={false} />,
      ["headset-build", "p1"],
    ],
    [
      "the phone run state",
      mocks.projects.phone,
      () => <PhoneRunControls projectId="p1" />,
      ["phone-run", "p1"],
    ],
  ])("%s", async (_name, read, view, key) => {
    read.mockImplementation(down);
    show(view());
    await waitFor(() => expect(client.getQueryState(key)?.status).toBe("error"), { timeout: 3_000 });
    expect(read).toHaveBeenCalledTimes(1);
  });

  test("a probe that answers no report says so, and nothing can be started", async () => {
    show(<EngineFramePanel projectId="p1" kind="unreal" installing={false} template="unreal-xr" />);
    expect((await screen.findByText("Could not ask the agent.")).className).toContain("text-red-400");
    for (const button of screen.getAllByRole("button"))
      expect((button as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("a refused copy to the clipboard says why", () => {
  beforeEach(() => {
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: () => Promise.reject(new Error("Write permission denied.")) },
    });
  });
  afterEach(() => {
    Reflect.deleteProperty(navigator, "clipboard");
  });

  test.each<[string, () => ReactElement, string]>([
    ["Copy link", () => <HeadsetSharePanel projectId="p1" onClose={() => {}} />, "Copy link"],
    [
      "the export dialog's Copy",
      () => (
        <UiExportDialog
          projectId="p1"
          source="ui/panel.js"
          signature="s"
          target="swiftui"
          onClose={() => {}}
        />
      ),
      "Copy",
    ],
  ])("%s", async (_name, view, button) => {
    mocks.projects.headset.mockResolvedValue({ lan: { urls: ["https://10.0.0.2:4431/t/"] } });
    mocks.ui.export.mockResolvedValue({
      files: [{ name: "Panel.swift", code: "struct Panel {}" }],
      notes: [],
    });
    show(view());
    const copy = await screen.findByRole("button", { name: button });
    await waitFor(() => expect((copy as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(copy);
    expect(await screen.findByText("Write permission denied.")).toBeTruthy();
  });
});
