// The film's memory limit with a stand-in muxer whose output grows by a chosen amount per frame:
// 192 MB of real encoder output is not needed to see the refusal.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getFirstEncodableVideoCodec } from "mediabunny";
import { encodeFilm, filmMemoryLimit } from "../../../src/motion/film/encodeFilm";
import { renderPreviewFrame } from "../../../src/motion/film/renderPreviewFrame";
import { doc } from "../fixtures";

const muxer = vi.hoisted(() => ({
  bytesPerFrame: 0,
  finishedBytes: undefined as number | undefined,
  states: [] as string[],
}));

vi.mock("mediabunny", () => {
  type Write = (event: { start: number; end: number }) => void;
  class BufferTarget {
    listeners = new Set<Write>();
    written = 0;
    buffer: { byteLength: number } | null = null;
    on(_event: "write", listener: Write) {
      this.listeners.add(listener);
      return () => this.listeners.delete(listener);
    }
    write(bytes: number) {
      const start = this.written;
      this.written += bytes;
      for (const listener of this.listeners) listener({ start, end: this.written });
    }
  }
  class Output {
    state = "pending";
    target: BufferTarget;
    constructor({ target }: { target: BufferTarget }) {
      this.target = target;
    }
    addVideoTrack(source: { target?: BufferTarget }) {
      source.target = this.target;
    }
    addAudioTrack() {}
    async start() {
      this.state = "started";
    }
    async finalize() {
      this.state = "finalized";
      muxer.states.push(this.state);
      this.target.buffer = { byteLength: muxer.finishedBytes ?? this.target.written };
    }
    async cancel() {
      this.state = "canceled";
      muxer.states.push(this.state);
    }
  }
  class VideoSampleSource {
    target?: BufferTarget;
    async add() {
      this.target?.write(muxer.bytesPerFrame);
    }
  }
  class VideoSample {
    close() {}
  }
  return {
    BufferTarget,
    Output,
    VideoSampleSource,
    VideoSample,
    Mp4OutputFormat: class {},
    WebMOutputFormat: class {},
    getFirstEncodableVideoCodec: vi.fn(async () => "vp9"),
  };
});

vi.mock("../../../src/motion/film/renderPreviewFrame", () => ({
  renderPreviewFrame: vi.fn(async () => new Blob(["png"], { type: "image/png" })),
  exportCanceled: () => new DOMException("Export canceled.", "AbortError"),
}));

// Decoding is not what these cases look at: every frame is a picture at once.
vi.mock("../../../src/motion/film/filmFrame", () => ({
  withFramePicture: async (...args: unknown[]) => (args[4] as (picture: object) => unknown)({}),
}));

const memoryMessage = "Export reached its memory limit. Use a shorter range.";
const frames = 10;

function encode(onProgress = vi.fn()) {
  return encodeFilm({
    document: doc({ durationFrames: 100 }),
    range: { start: 0, end: frames - 1, width: 640, height: 360 },
    preview: document.createElement("iframe"),
    signal: new AbortController().signal,
    audio: async () => undefined,
    onProgress,
  });
}

beforeEach(() => {
  muxer.bytesPerFrame = 0;
  muxer.finishedBytes = undefined;
  muxer.states = [];
  vi.mocked(renderPreviewFrame).mockClear();
  vi.stubGlobal("VideoEncoder", class {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("encodeFilm's memory limit", () => {
  it.each([
    // Over the limit at the second frame: no third frame is asked for, and the output is dropped.
    { perFrame: 100_000_000, rendered: 2, progress: 1 },
    // Exactly over at the last frame.
    { perFrame: filmMemoryLimit / frames + 1, rendered: frames, progress: frames - 1 },
  ])(
    "output of $perFrame bytes a frame stops after $rendered frames",
    async ({ perFrame, rendered, progress }) => {
      muxer.bytesPerFrame = perFrame;
      const onProgress = vi.fn();
      await expect(encode(onProgress)).rejects.toThrow(memoryMessage);
      expect(renderPreviewFrame).toHaveBeenCalledTimes(rendered);
      expect(onProgress).toHaveBeenCalledTimes(progress);
      expect(muxer.states).toEqual(["canceled"]);
    },
  );

  it("a finished film of exactly the limit is kept", async () => {
    muxer.bytesPerFrame = filmMemoryLimit / frames;
    muxer.finishedBytes = filmMemoryLimit;
    // The stand-in buffer only has a length: the blob made of it is empty.
    await expect(encode()).resolves.toBeInstanceOf(Blob);
    expect(renderPreviewFrame).toHaveBeenCalledTimes(frames);
    expect(muxer.states).toEqual(["finalized"]);
  });

  it("a film that grows past the limit as it is finished is refused", async () => {
    muxer.bytesPerFrame = 1000;
    muxer.finishedBytes = filmMemoryLimit + 1;
    await expect(encode()).rejects.toThrow(memoryMessage);
    expect(muxer.states).toEqual(["finalized"]);
  });
});

describe("encodeFilm without a video encoder", () => {
  it.each([
    ["no codec", async () => null],
    [
      "a probe that throws",
      async () => Promise.reject(new Error("VideoEncoder is not available in this environment.")),
    ],
    ["no VideoEncoder at all", undefined],
  ])("%s is refused with the page's words and renders nothing", async (_case, probe) => {
    if (probe) vi.mocked(getFirstEncodableVideoCodec).mockImplementationOnce(probe as never);
    else vi.stubGlobal("VideoEncoder", undefined);
    await expect(encode()).rejects.toThrow(
      "Video encoding is unavailable in this browser. Open Quillmoor in a browser with WebCodecs support.",
    );
    expect(renderPreviewFrame).not.toHaveBeenCalled();
  });
});
