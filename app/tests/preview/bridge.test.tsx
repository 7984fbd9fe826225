import { cleanup, render } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  postToPreview,
  readPreviewMessage,
  usePreviewMessages,
  type PreviewMessage,
} from "../../src/preview/bridge";

afterEach(cleanup);

function frameWith(window: unknown): HTMLIFrameElement {
  return { contentWindow: window } as HTMLIFrameElement;
}

const frameWindow = { postMessage: vi.fn() };
const otherWindow = { postMessage: vi.fn() };

describe("postToPreview", () => {
  it("posts the envelope with the fields beside it to the frame's current window, target *", () => {
    const target = { postMessage: vi.fn() };
    postToPreview(frameWith(target), "select", { id: "obj-1", type: "not mine", op: "not mine" });
    expect(target.postMessage).toHaveBeenCalledWith({ id: "obj-1", type: "quillmoor-xr", op: "select" }, "*");
  });

  it.each([
    ["no frame", null],
    ["no frame element", undefined],
    ["a frame without a window", frameWith(null)],
  ])("drops the message without an error with %s", (_case, frame) => {
    expect(() => postToPreview(frame, "tree")).not.toThrow();
  });
});

describe("readPreviewMessage", () => {
  const event = (data: unknown, source: unknown = frameWindow) =>
    new MessageEvent("message", { data, source: source as Window });
  const frame = frameWith(frameWindow);

  it.each<[string, MessageEvent, HTMLIFrameElement | null, string | null]>([
    ["an op from the frame", event({ type: "quillmoor-xr", op: "tree" }), frame, "tree"],
    ["from another window", event({ type: "quillmoor-xr", op: "tree" }, otherWindow), frame, null],
    ["from the page itself", event({ type: "quillmoor-xr", op: "tree" }, window), frame, null],
    ["with no source", event({ type: "quillmoor-xr", op: "tree" }, null), frame, null],
    ["with no frame", event({ type: "quillmoor-xr", op: "tree" }), null, null],
    [
      "from a frame that was replaced",
      event({ type: "quillmoor-xr", op: "tree" }, otherWindow),
      frameWith(frameWindow),
      null,
    ],
    ["another type", event({ type: "other", op: "tree" }), frame, null],
    ["no data", event(null), frame, null],
    ["text data", event("quillmoor-xr"), frame, null],
    ["an op that is not text", event({ type: "quillmoor-xr", op: 3 }), frame, null],
    ["a type only inherited", event(Object.create({ type: "quillmoor-xr", op: "tree" })), frame, null],
  ])("%s", (_case, message, current, op) => {
    expect(readPreviewMessage(message, current)?.op ?? null).toBe(op);
  });

  it("reads fields by type: a wrong type counts as absent", () => {
    const read = readPreviewMessage(
      event({ type: "quillmoor-xr", op: "picked", id: 4, source: "App.jsx:1:1-1:2" }),
      frame,
    )!;
    expect(read.fields.text("id")).toBeUndefined();
    expect(read.fields.text("source")).toBe("App.jsx:1:1-1:2");
    expect(read.fields.list("nodes", (item) => item)).toEqual([]);
  });
});

describe("usePreviewMessages", () => {
  function Listener({
    frame,
    onMessage,
  }: {
    frame: { current: HTMLIFrameElement | null };
    onMessage: (message: PreviewMessage) => void;
  }) {
    usePreviewMessages(frame, onMessage);
    return null;
  }

  it("hears the frame's current window only, and stops when unmounted", () => {
    const frame = createRef<HTMLIFrameElement | null>() as { current: HTMLIFrameElement | null };
    const oldWindow = {};
    frame.current = frameWith(oldWindow);
    const heard: string[] = [];
    const view = render(<Listener frame={frame} onMessage={({ op }) => heard.push(op)} />);
    const send = (op: string, source: unknown) =>
      window.dispatchEvent(
        new MessageEvent("message", { data: { type: "quillmoor-xr", op }, source: source as Window }),
      );
    send("first", oldWindow);
    // The frame is created anew: a late answer from the old window is ignored.
    const newWindow = {};
    frame.current = frameWith(newWindow);
    send("late", oldWindow);
    send("second", newWindow);
    view.unmount();
    send("after", newWindow);
    expect(heard).toEqual(["first", "second"]);
  });
});
