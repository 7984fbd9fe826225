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

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function isAudible(clip: AudioClip, f0: number, f1: number): boolean {
  return !clip.muted && clip.gain > 0 && clip.startFrame <= f1 && clip.startFrame + clip.durationFrames > f0;
}

interface ClipWindow {
  clip: AudioClip;
  source: AudioBuffer;
  f0: number;
  frameSeconds: number;
}

function addClipSamples(output: AudioBuffer, window: ClipWindow, from: number, to: number): void {
  const { clip, source, f0, frameSeconds } = window;
  const rate = source.sampleRate;
  const last = source.length;
  const lastChannel = source.numberOfChannels - 1;
  const inputs = [source.getChannelData(0), source.getChannelData(Math.min(1, lastChannel))];
  const outputs = [output.getChannelData(0), output.getChannelData(1)];
  for (let k = from; k < to; k += 1) {
    const t = f0 + k / mixRate / frameSeconds;
    const gain = clipGainAt(clip, t);
    const p = (clip.offsetSeconds + (t - clip.startFrame) * frameSeconds) * rate;
    const i = Math.floor(p);
    const fraction = p - i;
    for (let c = 0; c < mixChannels; c += 1) {
      const input = inputs[c];
      const a = i >= 0 && i < last ? input[i] : 0;
      const b = i + 1 >= 0 && i + 1 < last ? input[i + 1] : 0;
      outputs[c][k] += (a + (b - a) * fraction) * gain;
    }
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
