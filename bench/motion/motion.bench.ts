// Timings of one edit and one sample on the largest take the limits allow.
import { performance } from "node:perf_hooks";
import type { MotionDocument, MotionKey, MotionProperty, MotionTrack } from "../../app/src/motion/document";
import { applyMotionEdit } from "../../app/src/motion/edits";
import type { MotionEdit } from "../../app/src/motion/edits";
import { sampleTracks } from "../../app/src/motion/sampling";
import { checkedDocument, validateMotionDocument } from "../../app/src/motion/validate";

const trackCount = 4096;
const keyCount = 100000;
const durationFrames = 10000;
const properties: MotionProperty[] = ["position", "quaternion", "scale", "opacity"];

function valueFor(property: MotionProperty, i: number): MotionKey["value"] {
  if (property === "opacity") return (i % 10) / 10;
  if (property === "quaternion") return [0, Math.sin(i / 10), 0, Math.cos(i / 10)];
  return [i, i * 0.5, -i];
}

function largestTake(): MotionDocument {
  const tracks: MotionTrack[] = [];
  for (let t = 0; t < trackCount; t++) {
    const property = properties[t % properties.length];
    const keys = Math.floor(keyCount / trackCount) + (t < keyCount % trackCount ? 1 : 0);
    const step = Math.floor(durationFrames / keys);
    tracks.push({
      id: `track-${t + 1}`,
      target: `object-${Math.floor(t / properties.length)}`,
      property,
      keys: Array.from({ length: keys }, (_, k) => ({
        frame: k * step,
        value: valueFor(property, k),
        interpolation: k % 3 === 0 ? "smooth" : k % 3 === 1 ? "linear" : "bezier",
        ...(k % 3 === 2 && {
          bezier: [0.42, property === "opacity" ? 0 : -0.5, 0.58, 1] as [number, number, number, number],
        }),
      })),
    });
  }
  return {
    version: 1,
    fps: { numerator: 30, denominator: 1 },
    durationFrames,
    tracks,
  };
}

// With node --expose-gc, `fromCollectedHeap` runs start after a full collection, as an edit does after the
// editor's idle time; otherwise a run also pays for collecting what earlier runs left behind.
const collect = (globalThis as { gc?: () => void }).gc;

function measure(name: string, runs: number, work: () => unknown, fromCollectedHeap = false): number[] {
  for (let i = 0; i < Math.min(5, runs); i++) work();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    if (fromCollectedHeap) collect?.();
    const start = performance.now();
    work();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  const best = times[0];
  const median = times[Math.floor(times.length / 2)];
  console.log(
    `${name.padEnd(44)} best ${best.toFixed(3).padStart(8)} ms   median ${median.toFixed(3).padStart(8)} ms`,
  );
  return [best, median];
}

const take = validateMotionDocument(largestTake());
const keyTotal = take.tracks.reduce((sum, track) => sum + track.keys.length, 0);
console.log(`take: ${take.tracks.length} tracks, ${keyTotal} keys, ${take.durationFrames} frames`);

const edit: MotionEdit = {
  type: "key",
  target: "object-512",
  property: "position",
  key: { frame: 4160, value: [1, 2, 3], interpolation: "linear" }, // replaces a key: the take is full
};

const moveKey: MotionEdit = { type: "move-key", track: "track-2049", from: 0, to: 1 };
// Edits come at the user's pace, so the goal is judged on runs that start from a collected heap.
const paced = collect !== undefined;

console.log("where the time goes (back to back):");
measure("  checks alone, without the copy", 30, () => checkedDocument(take, false));
measure("  validateMotionDocument (checks and copy)", 30, () => validateMotionDocument(take));
measure("  applyMotionEdit, one key", 30, () => applyMotionEdit(take, edit));

console.log(`goals${paced ? " (each edit from a collected heap)" : ""}:`);
const [editBest, editMedian] = measure(
  "applyMotionEdit, one key (goal 30 ms)",
  30,
  () => applyMotionEdit(take, edit),
  paced,
);
measure("applyMotionEdit, move a key", 30, () => applyMotionEdit(take, moveKey), paced);
let frame = 0;
const [sampleBest, sampleMedian] = measure("sampleTracks at a fractional frame (goal 2 ms)", 300, () => {
  frame = (frame + 37.25) % (durationFrames - 1);
  return sampleTracks(take, frame);
});

const within = editMedian < 30 && sampleMedian < 2;
console.log(
  `ratios to goal (median): edit ${(editMedian / 30).toFixed(2)}, sample ${(sampleMedian / 2).toFixed(2)}; ` +
    `best: edit ${(editBest / 30).toFixed(2)}, sample ${(sampleBest / 2).toFixed(2)}; ${within ? "within goals" : "OVER GOAL"}`,
);
