// The take's channels at the playhead, sampled once per take and frame: a seek sends the pose to
// the preview before the editor draws, and the drawing then reuses the same samples.
import type { MotionDocument } from "../document";
import { sampleTracks, type TrackSample } from "../sampling";

export type PoseSamples = (document: MotionDocument, frame: number) => TrackSample[];

/** `sampleTracks` that keeps its answer for the last take and frame asked. */
export function lastPoseSamples(): PoseSamples {
  let last: { document: MotionDocument; frame: number; samples: TrackSample[] } | null = null;
  return (document, frame) => {
    if (last?.document === document && last.frame === frame) return last.samples;
    const samples = sampleTracks(document, frame);
    last = { document, frame, samples };
    return samples;
  };
}
