import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FilmRange } from "../../../src/motion/film/filmRange";
import { renderPreviewFrame } from "../../../src/motion/film/renderPreviewFrame";
import { doc, shot } from "../fixtures";

const origin = "http://preview.test";
const take = doc({ durationFrames: 10, shots: [shot("wide", 0, 5)] });
const flat: FilmRange = { start: 0, end: 9, width: 640, height: 360 };
const sphere: FilmRange = {
  ...flat,
  width: 1024,
  height: 512,
  projection: "equirectangular-360",
  container: "mp4",
};
const png = () => new Blob(["png"], { type: "image/png" });

let frame: HTMLIFrameElement;
let posted: { message: Record<string, unknown>; target: string }[];

beforeEach(() => {
  vi.useFakeTimers();
  frame = document.createElement("iframe");
  frame.src = `${origin}/preview/`;
  document.body.append(frame);
  posted = [];
  frame.contentWindow!.postMessage = ((message: Record<string, unknown>, target: string) => {
    posted.push({ message, target });
  }) as Window["postMessage"];
});

afterEach(() => {
  frame.remove();
  vi.useRealTimers();
});

function answer(fields: Record<string, unknown>, from: { origin?: string; source?: Window | null } = {}) {
  const requestId = posted.at(-1)?.message.requestId;
  const data = { type: "quillmoor-xr", op: "motion-rendered", requestId, ...fields };
  window.dispatchEvent(
    new MessageEvent("message", {
      data,
      origin: from.origin ?? origin,
      source: from.source ?? frame.contentWindow,
    }),
  );
}

describe("renderPreviewFrame", () => {
  it("asks the preview for one frame with the take's samples and shot, and answers its PNG", async () => {
    const result = renderPreviewFrame(frame, take, 7, sphere, new AbortController().signal);
    const [{ message, target }] = posted;
    expect(target).toBe(origin);
    expect(message).toMatchObject({
      type: "quillmoor-xr",
      op: "motion-render",
      width: 1024,
      height: 512,
      projection: "equirectangular-360",
      stereo: "mono",
      baselineMm: 64,
      samples: [],
      shot: undefined,
    });
    const blob = png();
    answer({ blob }, { origin: "http://elsewhere.test" });
    answer({ blob }, { source: window });
    answer({ blob, requestId: "an earlier one" });
    answer({ blob, projection: "equirectangular-360", stereo: "mono" });
    await expect(result).resolves.toBe(blob);
  });

  it.each<[string, FilmRange, Record<string, unknown>, string]>([
    ["an error", flat, { error: "No scene loaded." }, "No scene loaded."],
    [
      "old tools that do not echo the projection",
      sphere,
      { blob: png(), projection: "flat", stereo: "mono" },
      "Update the project preview tools and reload the preview before exporting immersive video.",
    ],
    [
      "no echo at all for a stereo film",
      { ...flat, stereo: "left-right", container: "mp4" },
      { blob: png() },
      "Update the project preview tools and reload the preview before exporting immersive video.",
    ],
    [
      "a JPEG",
      flat,
      { blob: new Blob(["jpg"], { type: "image/jpeg" }) },
      "The preview returned an invalid frame.",
    ],
    ["no blob", flat, { blob: "data:image/png;base64," }, "The preview returned an invalid frame."],
  ])("fails on %s", async (_name, range, fields, message) => {
    const result = renderPreviewFrame(frame, take, 0, range, new AbortController().signal);
    answer(fields);
    await expect(result).rejects.toThrow(message);
  });

  it.each<[string, FilmRange, Record<string, unknown>]>([
    ["a 360 film's stereo", sphere, { projection: "equirectangular-360" }],
    [
      "a stereo film's projection",
      { ...flat, stereo: "left-right", container: "mp4" },
      { stereo: "left-right" },
    ],
  ])("takes a left-out member of %s as its default", async (_name, range, echo) => {
    const result = renderPreviewFrame(frame, take, 0, range, new AbortController().signal);
    const blob = png();
    answer({ blob, ...echo });
    await expect(result).resolves.toBe(blob);
  });

  it("lets a flat film ignore the echo", async () => {
    const result = renderPreviewFrame(frame, take, 0, flat, new AbortController().signal);
    answer({ blob: png(), projection: "something else" });
    await expect(result).resolves.toBeInstanceOf(Blob);
  });

  it("fails after 15 seconds of silence and stops listening", async () => {
    const result = renderPreviewFrame(frame, take, 0, flat, new AbortController().signal);
    const failed = expect(result).rejects.toThrow(
      "The preview did not render a frame. Reload it and try again.",
    );
    vi.advanceTimersByTime(14999);
    vi.advanceTimersByTime(1);
    await failed;
    expect(vi.getTimerCount()).toBe(0);
  });

  it("ends at once on cancellation with an abort error", async () => {
    const controller = new AbortController();
    const result = renderPreviewFrame(frame, take, 0, flat, controller.signal);
    controller.abort();
    await expect(result).rejects.toMatchObject({ name: "AbortError", message: "Export canceled." });
    expect(vi.getTimerCount()).toBe(0);
  });

  it("fails without a preview window", async () => {
    const detached = document.createElement("iframe");
    await expect(renderPreviewFrame(detached, take, 0, flat, new AbortController().signal)).rejects.toThrow(
      "Open the project preview before exporting.",
    );
  });
});
