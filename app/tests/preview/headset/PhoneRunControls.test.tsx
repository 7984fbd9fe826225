import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { PhoneStatus } from "../../../src/agent";
import { PhoneRunControls } from "../../../src/preview/PhoneRunControls";

const mocks = vi.hoisted(() => ({ phone: vi.fn(), runOnPhone: vi.fn(), stopPhone: vi.fn() }));
vi.mock("../../../src/agent", async (original) => ({
  ...(await original<typeof import("../../../src/agent")>()),
  api: { projects: mocks },
}));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.useRealTimers();
});

const pixel = { id: "a1", name: "Pixel 8", platform: "android", ready: true };
const iphone = { id: "i1", name: "Ada's iPhone", platform: "ios", ready: true };
const teams = [
  { id: "T1", name: "Personal Team" },
  { id: "T2", name: "Company" },
];

function show(status: PhoneStatus) {
  mocks.phone.mockResolvedValue(status);
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <PhoneRunControls projectId="p1" />
    </QueryClientProvider>,
  );
}

describe("phone run controls", () => {
  test("one ready Android phone: no phone or team choice, Run enabled, sent without choices", async () => {
    mocks.runOnPhone.mockResolvedValue(undefined);
    show({ state: "idle", phones: [pixel], teams });
    const run = await screen.findByRole("button", { name: "Run on my phone" });
    expect(screen.queryAllByRole("combobox")).toEqual([]);
    expect(run).toHaveProperty("disabled", false);
    fireEvent.click(run);
    await waitFor(() => expect(mocks.runOnPhone).toHaveBeenCalledWith("p1", undefined, undefined));
  });

  test("an iPhone picked among two phones offers its teams and sends the picked team", async () => {
    mocks.runOnPhone.mockResolvedValue(undefined);
    show({ state: "idle", phones: [pixel, iphone], teams });
    const phone = await screen.findByRole("combobox", { name: "Phone" });
    expect([...phone.querySelectorAll("option")].map((option) => option.textContent)).toEqual([
      "Pixel 8 (Android)",
      "Ada's iPhone",
    ]);
    expect(screen.queryByRole("combobox", { name: "Team" })).toBeNull();
    fireEvent.change(phone, { target: { value: "i1" } });
    const team = screen.getByRole("combobox", { name: "Team" });
    expect(team).toHaveProperty("value", "T1");
    fireEvent.change(team, { target: { value: "T2" } });
    fireEvent.click(screen.getByRole("button", { name: "Run on my phone" }));
    await waitFor(() => expect(mocks.runOnPhone).toHaveBeenCalledWith("p1", "i1", "T2"));
  });

  test("a failed run call shows its text in red", async () => {
    mocks.runOnPhone.mockRejectedValue(new Error("That phone is not connected or not unlocked."));
    show({ state: "idle", phones: [pixel] });
    fireEvent.click(await screen.findByRole("button", { name: "Run on my phone" }));
    expect((await screen.findByText("That phone is not connected or not unlocked.")).className).toContain(
      "text-rose-400",
    );
  });

  test("running with the phone not loaded is asked every 2 s; once loaded, no more", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const waiting = { state: "running", serving: true, loaded: false, message: "Waiting.", phones: [pixel] };
    show(waiting);
    await screen.findByRole("button", { name: "Open on my phone again" });
    expect(screen.getByRole("button", { name: "Stop" })).toBeTruthy();
    expect(mocks.phone).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(mocks.phone).toHaveBeenCalledTimes(2);
    mocks.phone.mockResolvedValue({ ...waiting, loaded: true, message: "Running on Pixel 8." });
    await act(() => vi.advanceTimersByTimeAsync(2000));
    await screen.findByText("Running on Pixel 8.");
    const asked = mocks.phone.mock.calls.length;
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    expect(mocks.phone).toHaveBeenCalledTimes(asked);
  });

  test("while the agent works, the controls are disabled and Stop is offered", async () => {
    show({
      state: "installing",
      serving: false,
      message: "Installing on Pixel 8…",
      phones: [pixel, iphone],
      teams,
    });
    const run = await screen.findByRole("button", { name: "Working…" });
    expect(run).toHaveProperty("disabled", true);
    expect(screen.getByRole("combobox", { name: "Phone" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Stop" })).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe("Installing on Pixel 8…");
  });
});
