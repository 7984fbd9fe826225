// The film's sound encoded by the page's own audio encoder. Packets are stamped from the codec's
// framing: some encoders repeat timestamps and claim wrong durations.

export type FilmAudioCodec = "aac" | "opus";

export const audioBitrate = 192000;
const aacFrameSamples = 1024;
const chunkSamples = 4800;

export interface StampedPacket {
  data: Uint8Array;
  timestamp: number;
  duration: number;
}

export interface EncodedAudio {
  packets: StampedPacket[];
  decoderConfig: AudioDecoderConfig | undefined;
}

const opusFrameMs = (config: number): number => {
  if (config < 12) return [10, 20, 40, 60][config % 4];
  if (config < 16) return [10, 20][config % 2];
  return [2.5, 5, 10, 20][config % 4];
};

/** The length of one Opus packet from its table-of-contents byte and frame count. */
export function opusPacketSeconds(packet: Uint8Array): number {
  if (packet.length === 0) return 0;
  const toc = packet[0];
  const code = toc & 3;
  const frames = code === 0 ? 1 : code < 3 ? 2 : packet.length > 1 ? packet[1] & 0x3f : 0;
  return (frames * opusFrameMs(toc >> 3)) / 1000;
}

/** Timestamps that rise by each packet's own length from zero. */
export function stampPackets(codec: FilmAudioCodec, packets: readonly Uint8Array[], sampleRate: number) {
  let time = 0;
  return packets.map((data): StampedPacket => {
    const duration = codec === "aac" ? aacFrameSamples / sampleRate : opusPacketSeconds(data);
    const packet = { data, timestamp: time, duration };
    time += duration;
    return packet;
  });
}

export function audioEncoderConfig(
  codec: FilmAudioCodec,
  buffer: { sampleRate: number; numberOfChannels: number },
) {
  return {
    codec: codec === "aac" ? "mp4a.40.2" : "opus",
    sampleRate: buffer.sampleRate,
    numberOfChannels: buffer.numberOfChannels,
    bitrate: audioBitrate,
  };
}

export async function canEncodeFilmAudio(codec: FilmAudioCodec): Promise<boolean> {
  if (typeof AudioEncoder === "undefined") return false;
  try {
    const { supported } = await AudioEncoder.isConfigSupported(
      audioEncoderConfig(codec, { sampleRate: 48000, numberOfChannels: 2 }),
    );
    return supported === true;
  } catch {
    return false;
  }
}

/** Encodes the whole mix, handing the encoder planar stereo itself (its own conversions are not safe everywhere). */
export async function encodeAudio(codec: FilmAudioCodec, buffer: AudioBuffer): Promise<EncodedAudio> {
  const chunks: Uint8Array[] = [];
  let decoderConfig: AudioDecoderConfig | undefined;
  let failure: unknown;
  const encoder = new AudioEncoder({
    output: (chunk, meta) => {
      const data = new Uint8Array(chunk.byteLength);
      chunk.copyTo(data);
      chunks.push(data);
      decoderConfig ??= meta?.decoderConfig;
    },
    error: (error) => {
      failure = error;
    },
  });
  try {
    encoder.configure(audioEncoderConfig(codec, buffer));
    const channels = buffer.numberOfChannels;
    for (let from = 0; from < buffer.length; from += chunkSamples) {
      const frames = Math.min(chunkSamples, buffer.length - from);
      const planes = new Float32Array(frames * channels);
      for (let c = 0; c < channels; c += 1) {
        planes.set(buffer.getChannelData(c).subarray(from, from + frames), c * frames);
      }
      const data = new AudioData({
        format: "f32-planar",
        sampleRate: buffer.sampleRate,
        numberOfFrames: frames,
        numberOfChannels: channels,
        timestamp: Math.round((from / buffer.sampleRate) * 1e6),
        data: planes,
      });
      encoder.encode(data);
      data.close();
    }
    await encoder.flush();
  } finally {
    if (encoder.state !== "closed") encoder.close();
  }
  if (failure !== undefined) throw failure;
  return { packets: stampPackets(codec, chunks, buffer.sampleRate), decoderConfig };
}
