// Audio buffers and a decoding context without an audio device: "decoding" bytes answers the
// buffer registered under its text.

export class FakeAudioBuffer {
  readonly channels: Float32Array[];
  constructor(
    channels: number,
    readonly length: number,
    readonly sampleRate: number,
  ) {
    this.channels = Array.from({ length: channels }, () => new Float32Array(length));
  }
  get numberOfChannels() {
    return this.channels.length;
  }
  get duration() {
    return this.length / this.sampleRate;
  }
  getChannelData(channel: number) {
    return this.channels[channel];
  }
}

export function audioBuffer(sampleRate: number, ...channels: number[][]): AudioBuffer {
  const buffer = new FakeAudioBuffer(channels.length, channels[0].length, sampleRate);
  channels.forEach((values, c) => buffer.channels[c].set(values));
  return buffer as unknown as AudioBuffer;
}

export function constantBuffer(
  sampleRate: number,
  seconds: number,
  value: number,
  channels = 1,
): AudioBuffer {
  const buffer = new FakeAudioBuffer(channels, Math.round(seconds * sampleRate), sampleRate);
  buffer.channels.forEach((data) => data.fill(value));
  return buffer as unknown as AudioBuffer;
}

export function fakeDecodingContext(sources: Map<string, AudioBuffer>) {
  const decoded: string[] = [];
  const context = {
    decodeAudioData: async (bytes: ArrayBuffer) => {
      const name = new TextDecoder().decode(bytes);
      decoded.push(name);
      const buffer = sources.get(name);
      if (buffer === undefined) throw new Error("EncodingError");
      return buffer;
    },
    createBuffer: (channels: number, length: number, rate: number) =>
      new FakeAudioBuffer(channels, length, rate) as unknown as AudioBuffer,
  };
  return { context: context as unknown as BaseAudioContext, decoded };
}

/** The UTF-8 bytes of a text, as a file read answers them. */
export const textBytes = (text: string): Uint8Array => new TextEncoder().encode(text);

/** Reads a path as bytes holding the path itself, so the fake context can tell sources apart. */
export const pathReader = async (path: string) => textBytes(path);
