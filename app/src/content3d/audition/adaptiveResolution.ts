// Lowers the drawing resolution while playback is slow and raises it again once frames are quick,
// judging by the mean of each 24 frame times so a single hitch changes nothing.

const WINDOW = 24;
const SLOW_MS = 21;
const FAST_MS = 18;
const IGNORED_ABOVE_MS = 250;
export const MIN_SCALE = 0.5;

export class AdaptiveResolution {
  scale = 1;
  private total = 0;
  private count = 0;

  /** Takes one frame time in milliseconds; answers the scale after it. */
  sample(ms: number): number {
    if (!Number.isFinite(ms) || ms <= 0 || ms > IGNORED_ABOVE_MS) return this.scale;
    this.total += ms;
    this.count += 1;
    if (this.count < WINDOW) return this.scale;
    const mean = this.total / this.count;
    if (mean > SLOW_MS) this.scale = Math.max(MIN_SCALE, this.scale * 0.8);
    else if (mean < FAST_MS) this.scale = Math.min(1, this.scale + 0.1);
    this.total = 0;
    this.count = 0;
    return this.scale;
  }
}

/** The pixel ratio keeping the drawing buffer near one million pixels, times the resolution scale. */
export function previewPixelRatio(devicePixelRatio: number, width: number, height: number, scale: number) {
  const area = Math.max(1, width) * Math.max(1, height);
  const base = Math.min(2, Math.max(1, devicePixelRatio || 1), Math.sqrt(1_000_000 / area));
  return base * Math.min(1, Math.max(MIN_SCALE, scale));
}
