// The sound track of a film: the audible clips of a frame range mixed at 48 kHz in stereo.
import type { AudioClip, MotionDocument } from "../document";
import { clipGainAt } from "../sampling";
import { decodeProjectAudio, type AudioReader } from "./decodeProjectAudio";
import { decodedTally, extendsPastMessage, pastSourceEnd } from "./limits";

export const mixRate = 48000;
const mixChannels = 2;
const blockSamples = 32768;
const maxSeconds = 120;

/** Decodes sources (resampled to its own rate) and makes the output buffer. */
export type MixContextFactory = (length: number) => BaseAudioContext;

const offlineContext: MixContextFactory = (length) => new OfflineAudioContext(mixChannels, length, mixRate);

/**
 * Resolves in a task of its own, through a message: a zero-delay timer set from a timer's task
 * waits at least 4 ms in a browser (1 ms in Node), which over a long mix's blocks added seconds.
 */
function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

function isAudible(clip: AudioClip, f0: number, f1: number): boolean {
  return !clip.muted && clip.gain > 0 && clip.startFrame <= f1 && clip.startFrame + clip.durationFrames > f0;
}

interface ClipWindow {
  clip: AudioClip;
  source: AudioBuffer;
  f0: number;
  frameSeconds: number;
}

/** Source sample `i` of `input`, 0 outside it. */
const sampleAt = (input: Float32Array, i: number) => (i >= 0 && i < input.length ? input[i] : 0);

function addClipSamples(output: AudioBuffer, window: ClipWindow, from: number, to: number): void {
  const { clip, source, f0, frameSeconds } = window;
  const rate = source.sampleRate;
  // Both channels by name: the loop runs for every output sample of every clip.
  const left = source.getChannelData(0);
  const right = source.getChannelData(Math.min(1, source.numberOfChannels - 1));
  const outLeft = output.getChannelData(0);
  const outRight = output.getChannelData(1);
  const inside = source.length - 1;
  for (let k = from; k < to; k += 1) {
    const t = f0 + k / mixRate / frameSeconds;
    const gain = clipGainAt(clip, t);
    const p = (clip.offsetSeconds + (t - clip.startFrame) * frameSeconds) * rate;
    const i = Math.floor(p);
    const fraction = p - i;
    let a0: number, b0: number, a1: number, b1: number;
    if (i >= 0 && i < inside) {
      a0 = left[i];
      b0 = left[i + 1];
      a1 = right[i];
      b1 = right[i + 1];
    } else {
      a0 = sampleAt(left, i);
      b0 = sampleAt(left, i + 1);
      a1 = sampleAt(right, i);
      b1 = sampleAt(right, i + 1);
    }
    outLeft[k] += (a0 + (b0 - a0) * fraction) * gain;
    outRight[k] += (a1 + (b1 - a1) * fraction) * gain;
  }
}

/** The mix of frames `f0` to `f1` (inclusive), or nothing when no clip is audible there. */
export async function mixExportAudio(
  document: MotionDocument,
  f0: number,
  f1: number,
  read: AudioReader,
  signal: AbortSignal,
  makeContext: MixContextFactory = offlineContext,
): Promise<AudioBuffer | undefined> {
  const { numerator, denominator } = document.fps;
  const frameSeconds = denominator / numerator;
  if (
    !Number.isInteger(f0) ||
    !Number.isInteger(f1) ||
    f0 < 0 ||
    f1 < f0 ||
    f1 >= document.durationFrames ||
    (f1 - f0 + 1) * denominator > maxSeconds * numerator
  ) {
    throw new Error("Export audio needs a valid range of at most 120 seconds.");
  }
  const clips = (document.audio ?? []).filter((clip) => isAudible(clip, f0, f1));
  if (clips.length === 0) return undefined;
  const length = Math.ceil((f1 - f0 + 1) * frameSeconds * mixRate);
  const context = makeContext(length);
  const output = context.createBuffer(mixChannels, length, mixRate);
  const sources = new Map<string, AudioBuffer>();
  const count = decodedTally();
  for (const clip of clips) {
    signal.throwIfAborted();
    let source = sources.get(clip.source);
    if (source === undefined) {
      source = await decodeProjectAudio(context, clip.source, read);
      count(source);
      sources.set(clip.source, source);
    }
    const s = Math.max(f0, clip.startFrame);
    const e = Math.min(f1 + 1, clip.startFrame + clip.durationFrames);
    if (pastSourceEnd(source, clip.offsetSeconds + (e - clip.startFrame) * frameSeconds)) {
      throw new Error(extendsPastMessage(clip.name));
    }
    const from = Math.max(0, Math.ceil((s - f0) * frameSeconds * mixRate));
    const to = Math.min(length, Math.ceil((e - f0) * frameSeconds * mixRate));
    const window = { clip, source, f0, frameSeconds };
    for (let block = from; block < to; block += blockSamples) {
      signal.throwIfAborted();
      addClipSamples(output, window, block, Math.min(to, block + blockSamples));
      await nextTask();
    }
  }
  signal.throwIfAborted();
  return output;
}
