// A take's range rendered frame by frame by the preview and encoded in the page. The muxer loads
// at the first export only.
import type { MotionDocument } from "../document";
import { projectionMetadataParts } from "./mp4Boxes";
import { canEncodeFilmAudio, encodeAudio, type FilmAudioCodec } from "./audioPackets";
import { isKeyFrame, validateFilmRange, withFilmDefaults, type FilmRange } from "./filmRange";
import { exportCanceled, renderPreviewFrame } from "./renderPreviewFrame";
import { withFramePicture } from "./filmFrame";

export interface EncodeFilmInputs {
  document: MotionDocument;
  range: FilmRange;
  preview: HTMLIFrameElement;
  signal: AbortSignal;
  audio: () => Promise<AudioBuffer | undefined>;
  onProgress: (done: number, total: number) => void;
}

export const filmMemoryLimit = 192000000;
const memoryMessage = "Export reached its memory limit. Use a shorter range.";

export function videoBitrate(width: number): number {
  return width > 2048 ? 24000000 : 8000000;
}

function checkSignal(signal: AbortSignal): void {
  if (signal.aborted) throw exportCanceled();
}

/** WebKitGTK's first codec query stops its web process unless its media framework already runs. */
function startMediaFramework(): void {
  document.createElement("video").canPlayType("video/mp4");
}

const noVideoEncoding =
  "Video encoding is unavailable in this browser. Open Quillmoor in a browser with WebCodecs support.";

/** The opaque canvas of the film's size, made at its first use; `free` shrinks it to 1 × 1. */
function filmSurface(width: number, height: number) {
  let context: CanvasRenderingContext2D | null = null;
  return {
    get: () => {
      if (context) return context;
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = height;
      // Kept in memory rather than on the graphics card: every frame is drawn once and then read
      // whole by the encoder, and a card-held canvas cost the window 10-60 ms more a frame.
      context = canvas.getContext("2d", { alpha: false, willReadFrequently: true });
      if (!context) throw new Error(noVideoEncoding);
      return context;
    },
    free: () => {
      if (!context) return;
      context.canvas.width = 1;
      context.canvas.height = 1;
    },
  };
}

export async function encodeFilm(inputs: EncodeFilmInputs): Promise<Blob> {
  const { document: take, preview, signal, onProgress } = inputs;
  const { frames, secondsPerFrame } = validateFilmRange(take, inputs.range);
  const range = withFilmDefaults(inputs.range);
  startMediaFramework();
  const media = await import("mediabunny");
  checkSignal(signal);
  const mp4 = range.container === "mp4";
  const bitrate = videoBitrate(range.width);
  const frameRate = 1 / secondsPerFrame;
  // Without WebCodecs the library answers in its own words, or only once encoding starts.
  const codec =
    typeof VideoEncoder === "undefined"
      ? null
      : await media
          .getFirstEncodableVideoCodec(mp4 ? ["avc"] : ["vp9", "vp8"], {
            width: range.width,
            height: range.height,
            bitrate,
            frameRate,
          })
          .catch(() => null);
  if (codec === null) {
    throw new Error(noVideoEncoding);
  }
  const mix = await inputs.audio();
  checkSignal(signal);
  const audioCodec: FilmAudioCodec = mp4 ? "aac" : "opus";
  if (mix !== undefined && !(await canEncodeFilmAudio(audioCodec))) {
    throw new Error(
      `This browser cannot encode ${audioCodec.toUpperCase()} audio. Use the desktop app or choose a supported format.`,
    );
  }
  const surface = filmSurface(range.width, range.height);
  const target = new media.BufferTarget();
  const output = new media.Output({
    format: mp4 ? new media.Mp4OutputFormat({ fastStart: false }) : new media.WebMOutputFormat(),
    target,
  });
  let written = 0;
  const stopTracking = target.on("write", ({ end }) => {
    written = Math.max(written, end);
  });
  try {
    const video = new media.VideoSampleSource({ codec, bitrate });
    output.addVideoTrack(video, { frameRate });
    const sound = mix === undefined ? undefined : new media.EncodedAudioPacketSource(audioCodec);
    if (sound) output.addAudioTrack(sound);
    await output.start();
    if (sound && mix) {
      const encoded = await encodeAudio(audioCodec, mix);
      for (const [index, packet] of encoded.packets.entries()) {
        const chunk = new media.EncodedPacket(packet.data, "key", packet.timestamp, packet.duration);
        await sound.add(
          chunk,
          index === 0 && encoded.decoderConfig ? { decoderConfig: encoded.decoderConfig } : undefined,
        );
      }
      sound.close();
    }
    for (let i = 0; i < frames; i += 1) {
      checkSignal(signal);
      const png = await renderPreviewFrame(preview, take, range.start + i, range, signal);
      const sample = await withFramePicture(
        png,
        range.width,
        range.height,
        surface.get,
        (picture) =>
          new media.VideoSample(picture, { timestamp: i * secondsPerFrame, duration: secondsPerFrame }),
      );
      try {
        await video.add(sample, { keyFrame: isKeyFrame(i, secondsPerFrame) });
      } finally {
        sample.close();
      }
      if (written > filmMemoryLimit) throw new Error(memoryMessage);
      onProgress(i + 1, frames);
    }
    checkSignal(signal);
    await output.finalize();
    checkSignal(signal);
    const buffer = target.buffer;
    if (buffer === null || buffer.byteLength > filmMemoryLimit) throw new Error(memoryMessage);
    const parts = mp4
      ? projectionMetadataParts(new Uint8Array(buffer), range.projection, range.stereo)
      : [new Uint8Array(buffer)];
    return new Blob(parts as Uint8Array<ArrayBuffer>[], { type: mp4 ? "video/mp4" : "video/webm" });
  } catch (error) {
    if (output.state !== "finalized" && output.state !== "canceled") await output.cancel().catch(() => {});
    throw error;
  } finally {
    stopTracking();
    surface.free();
  }
}
