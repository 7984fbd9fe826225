// The take's clips playing in step with the editor's playhead on the audio clock. A schedule is
// kept while the playhead follows the clock, and made again when it drifts, jumps back or the take
// changes.
import type { MotionDocument } from "../document";
import { clipGainPoints } from "./clipGainPoints";
import { extendsPastMessage, pastSourceEnd } from "./limits";

export const resyncSeconds = 0.08;

export interface LoopRange {
  start: number;
  end: number;
}

interface Anchor {
  frame: number;
  time: number;
  lastFrame: number;
  lastTime: number;
  document: MotionDocument;
}

interface Playing {
  source: AudioBufferSourceNode;
  gain: GainNode;
}

export class AudioPlayback {
  /** Decoded sources by project path, filled by the audio panel. */
  readonly sources = new Map<string, AudioBuffer>();
  private readonly playing = new Set<Playing>();
  private anchor: Anchor | null = null;

  constructor(private readonly context: AudioContext) {}

  async sync(
    document: MotionDocument,
    frame: number,
    playing: boolean,
    loop: LoopRange | undefined,
  ): Promise<void> {
    if (!playing) {
      this.stop();
      return;
    }
    const frameSeconds = document.fps.denominator / document.fps.numerator;
    const now = this.context.currentTime;
    const anchor = this.anchor;
    if (anchor !== null && this.keeps(anchor, document, frame, loop, frameSeconds, now)) {
      if (frame !== anchor.lastFrame) {
        anchor.lastFrame = frame;
        anchor.lastTime = now;
      }
      return;
    }
    this.stop();
    const next: Anchor = { frame, time: now, lastFrame: frame, lastTime: now, document };
    this.anchor = next;
    await this.context.resume();
    if (this.anchor !== next) return;
    next.time = this.context.currentTime;
    next.lastTime = next.time;
    try {
      this.schedule(next, loop, frameSeconds);
    } catch (error) {
      this.stop();
      throw error;
    }
  }

  stop(): void {
    for (const { source, gain } of this.playing) {
      try {
        source.stop();
      } catch {
        // A source that never started or already ended.
      }
      source.disconnect();
      gain.disconnect();
    }
    this.playing.clear();
    this.anchor = null;
  }

  private keeps(
    anchor: Anchor,
    document: MotionDocument,
    frame: number,
    loop: LoopRange | undefined,
    frameSeconds: number,
    now: number,
  ): boolean {
    if (anchor.document !== document || frame < anchor.lastFrame) return false;
    const oneFrameLoop = loop !== undefined && loop.start === loop.end;
    if (oneFrameLoop && frame === anchor.lastFrame && now - anchor.lastTime >= frameSeconds) return false;
    const drift = (frame - anchor.frame) * frameSeconds - (now - anchor.time);
    return Math.abs(drift) < resyncSeconds;
  }

  private schedule(anchor: Anchor, loop: LoopRange | undefined, frameSeconds: number): void {
    const { document, frame } = anchor;
    const to = Math.min(document.durationFrames, loop ? loop.end + 1 : document.durationFrames);
    const timeOf = (pointFrame: number) => anchor.time + (pointFrame - frame) * frameSeconds;
    for (const clip of document.audio ?? []) {
      const points = clipGainPoints(clip, frame, to);
      if (points.length === 0 || clip.muted || clip.gain === 0) continue;
      const buffer = this.sources.get(clip.source);
      if (buffer === undefined) throw new Error(`Audio is still loading: ${clip.name}.`);
      const first = points[0];
      const last = points[points.length - 1];
      const offset = clip.offsetSeconds + (first.frame - clip.startFrame) * frameSeconds;
      const length = (last.frame - first.frame) * frameSeconds;
      if (pastSourceEnd(buffer, offset + length)) throw new Error(extendsPastMessage(clip.name));
      const source = this.context.createBufferSource();
      source.buffer = buffer;
      const gain = this.context.createGain();
      source.connect(gain);
      gain.connect(this.context.destination);
      gain.gain.setValueAtTime(first.gain, timeOf(first.frame));
      for (const point of points.slice(1)) gain.gain.linearRampToValueAtTime(point.gain, timeOf(point.frame));
      const entry = { source, gain };
      this.playing.add(entry);
      source.onended = () => {
        source.disconnect();
        gain.disconnect();
        this.playing.delete(entry);
      };
      source.start(timeOf(first.frame), offset, length);
    }
  }
}
