// A microphone, an audio context and a media recorder for jsdom: levels are set by the test, the
// recorder hands out pieces of a chosen size and can end by itself or fail.
import { vi } from "vitest";

export class FakeRecorder extends EventTarget {
  static supported = new Set(["audio/webm;codecs=opus", "audio/webm"]);
  static all: FakeRecorder[] = [];
  static isTypeSupported = (type: string) => FakeRecorder.supported.has(type);
  state: "inactive" | "recording" = "inactive";
  readonly mimeType: string;
  timeslice: number | undefined;
  /** Bytes of the piece delivered when it stops. */
  finalBytes = 2000;

  constructor(
    readonly stream: MediaStream,
    options?: { mimeType?: string },
  ) {
    super();
    this.mimeType = options?.mimeType ?? "audio/webm";
    FakeRecorder.all.push(this);
  }

  start(timeslice?: number) {
    this.timeslice = timeslice;
    this.state = "recording";
  }

  stop() {
    if (this.state === "inactive") return;
    this.state = "inactive";
    void Promise.resolve().then(() => this.deliverAndStop());
  }

  piece(bytes: number) {
    this.dispatchEvent(
      Object.assign(new Event("dataavailable"), { data: new Blob([new Uint8Array(bytes)]) }),
    );
  }

  /** The microphone went away: the recorder ends by itself. */
  endByItself() {
    this.state = "inactive";
    this.deliverAndStop();
  }

  fail(error: Error) {
    this.state = "inactive";
    this.dispatchEvent(Object.assign(new Event("error"), { error }));
  }

  private deliverAndStop() {
    this.piece(this.finalBytes);
    this.dispatchEvent(new Event("stop"));
  }
}

export interface FakeMedia {
  /** The constant sample value the analyser reads; the level is four times it. */
  amplitude: number;
  getUserMedia: ReturnType<typeof vi.fn>;
  tracksStopped: number;
  contextsClosed: number;
  contextsResumed: number;
}

export function installFakeMedia(): FakeMedia {
  FakeRecorder.all = [];
  FakeRecorder.supported = new Set(["audio/webm;codecs=opus", "audio/webm"]);
  const media: FakeMedia = {
    amplitude: 0,
    tracksStopped: 0,
    contextsClosed: 0,
    contextsResumed: 0,
    getUserMedia: vi.fn(async () => ({ getTracks: () => [{ stop: () => (media.tracksStopped += 1) }] })),
  };
  class FakeAudioContext {
    state = "suspended";
    createAnalyser() {
      return {
        fftSize: 2048,
        getFloatTimeDomainData: (samples: Float32Array) => samples.fill(media.amplitude),
      };
    }
    createMediaStreamSource() {
      return { connect: () => {} };
    }
    async resume() {
      media.contextsResumed += 1;
      this.state = "running";
    }
    async close() {
      media.contextsClosed += 1;
    }
  }
  vi.stubGlobal("MediaRecorder", FakeRecorder);
  vi.stubGlobal("AudioContext", FakeAudioContext);
  Object.defineProperty(navigator, "mediaDevices", {
    configurable: true,
    value: { getUserMedia: media.getUserMedia },
  });
  return media;
}
