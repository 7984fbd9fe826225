import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MotionGlobalConfig } from "motion";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { HeadsetButton } from "../../../src/preview/HeadsetButton";
import { headsetVoiceSession } from "../../../src/preview/headset/headsetVoiceSession";

const mocks = vi.hoisted(() => ({
  projects: { headset: vi.fn(), shareLan: vi.fn(), stopLan: vi.fn(), openUsb: vi.fn() },
  headsetDevices: vi.fn(),
  toDataURL: vi.fn(async (link: string) => `data:image/png;qr,${link}`),
  fetch: vi.fn(),
}));
vi.mock("../../../src/agent", async (original) => ({
  ...(await original<typeof import("../../../src/agent")>()),
  api: { projects: mocks.projects, headsetDevices: mocks.headsetDevices },
}));
vi.mock("qrcode", () => ({ default: { toDataURL: mocks.toDataURL } }));
vi.mock("../../../src/preview/headset/headsetVoiceFetch", () => ({ headsetVoiceFetch: mocks.fetch }));
vi.mock("../../../src/hosted/analytics", () => ({ analytics: { capture: () => undefined } }));
vi.mock("../../../src/settings/voice", async (original) => ({
  ...(await original<typeof import("../../../src/settings/voice")>()),
  voiceCredentials: async () => ({ key: "k" }),
}));

const urls = ["https://127.0.0.2:4431/t/", "https://127.0.0.3:4432/t/", "https://127.0.0.4:4433/t/"];

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
beforeEach(() => {
  mocks.fetch.mockResolvedValue(undefined);
  mocks.projects.headset.mockResolvedValue({ lan: { urls } });
  mocks.headsetDevices.mockResolvedValue({ adb: true, devices: [] });
});
afterEach(() => {
  act(() => headsetVoiceSession.stop());
  cleanup();
  vi.clearAllMocks();
  vi.useRealTimers();
});

function open() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <HeadsetButton projectId="p1" />
    </QueryClientProvider>,
  );
  fireEvent.click(screen.getByRole("button", { name: "Headset" }));
  return client;
}

const qrLink = async () =>
  (await screen.findByAltText("QR code for the headset link"))
    .getAttribute("src")
    ?.replace("data:image/png;qr,", "");

describe("the network share", () => {
  test("the third of three addresses, then the share returns one: the QR code is of that one", async () => {
    const client = open();
    expect(await qrLink()).toBe(urls[0]);
    fireEvent.change(screen.getByRole("combobox", { name: "Network address" }), { target: { value: "2" } });
    await waitFor(async () => expect(await qrLink()).toBe(urls[2]));
    mocks.projects.headset.mockResolvedValue({ lan: { urls: [urls[1]] } });
    await act(() => client.invalidateQueries());
    await waitFor(async () => expect(await qrLink()).toBe(urls[1]));
    expect(screen.queryByRole("combobox", { name: "Network address" })).toBeNull();
    expect(mocks.toDataURL).toHaveBeenCalledWith(urls[1], { margin: 1, width: 220 });
  });

  test("during a talk the QR code and Copy link carry the session's address", async () => {
    const writeText = vi.fn(async () => undefined);
    Object.assign(navigator, { clipboard: { writeText } });
    mocks.fetch.mockResolvedValueOnce({ id: "s1", url: "https://127.0.0.2:4431/talk/" });
    open();
    await qrLink();
    fireEvent.click(screen.getByRole("button", { name: "Talk in the headset" }));
    await screen.findByRole("button", { name: "Stop talking in the headset" });
    expect(await qrLink()).toBe("https://127.0.0.2:4431/talk/");
    fireEvent.click(screen.getByRole("button", { name: "Copy link" }));
    expect(writeText).toHaveBeenCalledWith("https://127.0.0.2:4431/talk/");
  });

  test("Stop sharing ends this project's talk, never another project's", async () => {
    mocks.fetch.mockResolvedValueOnce({ id: "s-other", url: "https://127.0.0.2:4431/talk/" });
    const other = await act(() => headsetVoiceSession.start("p2"));
    open();
    await qrLink();
    fireEvent.click(screen.getByRole("button", { name: "Stop sharing" }));
    await waitFor(() => expect(mocks.projects.stopLan).toHaveBeenCalledWith("p1"));
    expect(headsetVoiceSession.current()).toBe(other);
    expect(mocks.fetch.mock.calls.filter(([, init]) => init?.method === "DELETE")).toEqual([]);

    mocks.fetch.mockResolvedValueOnce({ id: "s-mine", url: "https://127.0.0.2:4431/talk/" });
    fireEvent.click(screen.getByRole("button", { name: "Talk in the headset" }));
    await screen.findByRole("button", { name: "Stop talking in the headset" });
    fireEvent.click(screen.getByRole("button", { name: "Stop sharing" }));
    await waitFor(() => expect(headsetVoiceSession.current()).toBeNull());
  });

  test("after the agent drops the talk, the panel offers Talk in the headset again", async () => {
    mocks.fetch.mockResolvedValueOnce({ id: "s2", url: "https://127.0.0.2:4431/talk/" });
    open();
    await qrLink();
    fireEvent.click(screen.getByRole("button", { name: "Talk in the headset" }));
    await screen.findByRole("button", { name: "Stop talking in the headset" });
    act(() => headsetVoiceSession.drop(headsetVoiceSession.current()!));
    await screen.findByRole("button", { name: "Talk in the headset" });
  });

  test("without a share: Share on Wi-Fi, its failure in red", async () => {
    mocks.projects.headset.mockResolvedValue({});
    mocks.projects.shareLan.mockRejectedValue(new Error("No private network address."));
    open();
    fireEvent.click(await screen.findByRole("button", { name: "Share on Wi-Fi" }));
    expect((await screen.findByText("No private network address.")).className).toContain("text-rose-400");
  });
});

describe("USB headsets", () => {
  test("an unauthorized headset is listed with its hint and cannot be opened; a ready one opens", async () => {
    mocks.headsetDevices.mockResolvedValue({
      adb: true,
      devices: [
        { serial: "Q1", model: "Quest 3", state: "device" },
        { serial: "P2", state: "unauthorized" },
      ],
    });
    mocks.projects.openUsb.mockResolvedValue({ url: "http://localhost:5173/" });
    open();
    const hint = await screen.findByText("(allow USB debugging in the headset)");
    const [ready, unauthorized] = screen.getAllByRole("button", { name: "Open" });
    expect(hint.closest("li")?.textContent).toContain("P2");
    expect(unauthorized).toHaveProperty("disabled", true);
    fireEvent.click(ready);
    await screen.findByText("Opened http://localhost:5173/ in the headset browser.");
    expect(mocks.projects.openUsb).toHaveBeenCalledWith("p1", "Q1");
  });

  test("the headsets are asked for every 3 s while the panel is open", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    open();
    await waitFor(() => expect(mocks.headsetDevices).toHaveBeenCalledTimes(1));
    await act(() => vi.advanceTimersByTimeAsync(2900));
    expect(mocks.headsetDevices).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(mocks.headsetDevices).toHaveBeenCalledTimes(2);
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const asked = mocks.headsetDevices.mock.calls.length;
    await act(() => vi.advanceTimersByTimeAsync(9000));
    expect(mocks.headsetDevices).toHaveBeenCalledTimes(asked);
  });
});
