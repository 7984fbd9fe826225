import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Project } from "../../../src/agent";
import { PreviewCaptureButton } from "../../../src/preview/PreviewCaptureButton";
import { messageFromFrame } from "../../support/fromPreview";

const mocks = vi.hoisted(() => ({ updateTools: vi.fn(), save: vi.fn(), setCover: vi.fn() }));
vi.mock("../../../src/agent", () => ({
  api: { captures: mocks },
  capturesKey: (id: string) => ["captures", id],
  coverKey: (id: string) => ["cover", id],
  captureImageKey: (id: string, name: string) => ["capture", id, name],
}));

const project = { id: "p1", name: "Orbit" } as Project;

beforeEach(() => {
  vi.useFakeTimers();
  for (const mock of Object.values(mocks)) mock.mockReset().mockResolvedValue(undefined);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function setup() {
  const frameWindow = { postMessage: vi.fn() };
  const element = { contentWindow: frameWindow, src: "http://127.0.0.1:5555/" };
  const frame = { current: element as unknown as HTMLIFrameElement };
  const srcWrites: string[] = [];
  Object.defineProperty(element, "src", {
    get: () => "http://127.0.0.1:5555/",
    set: (value: string) => srcWrites.push(value),
  });
  render(
    <QueryClientProvider client={new QueryClient()}>
      <PreviewCaptureButton project={project} frame={frame} />
    </QueryClientProvider>,
  );
  const fromPreview = (data: Record<string, unknown>) => messageFromFrame(frameWindow, data);
  const asked = () =>
    frameWindow.postMessage.mock.calls.filter(([message]) => message.op === "picture").length;
  return { fromPreview, asked, srcWrites };
}

/** Lets the query cache's notices through (they ride on timers). */
const settle = () => act(() => vi.advanceTimersByTimeAsync(10));

const captureButton = () => screen.getByRole("button", { name: "Capture" }) as HTMLButtonElement;
const sheet = () => screen.queryByRole("dialog", { name: "A capture of the preview" });

describe("PreviewCaptureButton", () => {
  it("waits for the picture with the button disabled, then opens a sheet; no jpeg opens nothing", () => {
    const { fromPreview, asked } = setup();
    fireEvent.click(captureButton());
    expect(asked()).toBe(1);
    expect(captureButton().disabled).toBe(true);
    fromPreview({ op: "picture" });
    expect(captureButton().disabled).toBe(false);
    expect(sheet()).toBeNull();
    fromPreview({ op: "picture", jpeg: "data:image/jpeg;base64,AA" });
    expect(sheet()).not.toBeNull();
    expect((screen.getByRole("img", { name: "What the preview showed" }) as HTMLImageElement).src).toBe(
      "data:image/jpeg;base64,AA",
    );
  });

  it("offers to update old tools after 2500 ms; the update navigates the frame again and keeps the bar", async () => {
    const { fromPreview, asked, srcWrites } = setup();
    fireEvent.click(captureButton());
    act(() => vi.advanceTimersByTime(2499));
    expect(screen.queryByText(/cannot take pictures yet/)).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText(/This project's preview cannot take pictures yet\./)).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Update it" }));
    });
    expect(mocks.updateTools).toHaveBeenCalledWith("p1");
    expect(srcWrites).toEqual(["http://127.0.0.1:5555/"]);
    expect(screen.queryByText(/cannot take pictures yet/)).toBeNull();
    fireEvent.click(captureButton());
    expect(asked()).toBe(2);
    fromPreview({ op: "picture", jpeg: "data:image/jpeg;base64,BB" });
    act(() => vi.advanceTimersByTime(5000));
    expect(screen.queryByText(/cannot take pictures yet/)).toBeNull();
    expect(sheet()).not.toBeNull();
  });

  it("shows a failed update's text after the button", async () => {
    mocks.updateTools.mockRejectedValue(new Error("the project has no preview tools"));
    setup();
    fireEvent.click(captureButton());
    act(() => vi.advanceTimersByTime(2500));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Update it" }));
    });
    await settle();
    expect(screen.getByText("the project has no preview tools")).toBeTruthy();
  });

  it("opens a sheet for an unrequested picture; Take it again asks anew with fresh buttons", async () => {
    const { fromPreview, asked } = setup();
    fromPreview({ op: "picture", jpeg: "data:image/jpeg;base64,AA" });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Keep in Captures" }));
    });
    await settle();
    expect(mocks.save).toHaveBeenCalledWith("p1", "data:image/jpeg;base64,AA");
    expect((screen.getByRole("button", { name: "Kept in Captures" }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    fireEvent.click(screen.getByRole("button", { name: "Take it again" }));
    expect(sheet()).toBeNull();
    expect(asked()).toBe(1);
    fromPreview({ op: "picture", jpeg: "data:image/jpeg;base64,CC" });
    expect(screen.getByRole("button", { name: "Keep in Captures" })).toBeTruthy();
  });

  it("shows the agent's refusal of a save in amber", async () => {
    mocks.save.mockRejectedValue(new Error("the picture is too large"));
    const { fromPreview } = setup();
    fromPreview({ op: "picture", jpeg: "data:image/jpeg;base64,AA" });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Keep in Captures" }));
    });
    await settle();
    expect(screen.getByText("the picture is too large").className).toContain("amber");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(sheet()).toBeNull();
  });
});
