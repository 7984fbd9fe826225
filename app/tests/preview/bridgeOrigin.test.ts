import { describe, expect, it, vi } from "vitest";
import { frameOrigin, postToPreviewOrigin, readPreviewOriginMessage } from "../../src/preview/bridge";

const frameWindow = { postMessage: vi.fn() };

function frame(src: string, contentWindow: unknown = frameWindow): HTMLIFrameElement {
  return { src, contentWindow } as HTMLIFrameElement;
}

const message = (origin: string, source: unknown = frameWindow, type = "quillmoor-xr") =>
  new MessageEvent("message", {
    data: { type, op: "motion-targets", targets: [] },
    origin,
    source: source as Window,
  });

describe("frameOrigin", () => {
  it.each([
    ["http://127.0.0.1:5173/index.html?x=1", "http://127.0.0.1:5173"],
    ["", null],
    ["about:blank", null],
    ["data:text/html,hi", null],
  ])("of %j is %j", (src, expected) => {
    expect(frameOrigin(frame(src))).toBe(expected);
  });
});

describe("postToPreviewOrigin", () => {
  it("posts with the frame's own origin as the target, and not at all without one", () => {
    const target = { postMessage: vi.fn() };
    postToPreviewOrigin(frame("http://127.0.0.1:9/a", target), "motion-stop");
    expect(target.postMessage).toHaveBeenCalledWith(
      { type: "quillmoor-xr", op: "motion-stop" },
      "http://127.0.0.1:9",
    );
    postToPreviewOrigin(frame("about:blank", target), "motion-stop");
    expect(target.postMessage).toHaveBeenCalledOnce();
  });
});

describe("readPreviewOriginMessage", () => {
  const preview = frame("http://127.0.0.1:9/");

  it.each([
    ["the frame's window and origin", () => message("http://127.0.0.1:9"), true],
    ["a foreign origin", () => message("http://127.0.0.1:10"), false],
    ["another window of the same origin", () => message("http://127.0.0.1:9", {}), false],
    ["another type", () => message("http://127.0.0.1:9", frameWindow, "other"), false],
  ])("hears %s: %s", (_name, event, heard) => {
    expect(readPreviewOriginMessage(event(), preview) !== null).toBe(heard);
  });
});
