// The motion editor's own work per step, without the page: opening a take of 200 tracks × 50 keys,
// a seek's samples and pose message, a key drag's move, and at 100,000 keys the save's preparation and
// an unchanged poll. Each figure is printed against its goal.
import { performance } from "node:perf_hooks";
import type { MotionDocument, MotionTrack } from "../../app/src/motion/document";
import { motionFrameMessage, motionPath } from "../../app/src/motion/editor/motionBridge";
import {
  initialEditorState,
  isChangedElsewhere,
  motionEditorReducer,
  pendingSaveFor,
  recentJsonTexts,
  takeApply,
} from "../../app/src/motion/editor/takeState";
import { sampleTracks } from "../../app/src/motion/sampling";

function take(trackCount: number, keysPerTrack: number, durationFrames: number): MotionDocument {
  const tracks: MotionTrack[] = [];
  const step = Math.floor(durationFrames / keysPerTrack);
  for (let t = 0; t < trackCount; t++) {
    const property = (["position", "quaternion", "scale"] as const)[t % 3];
    tracks.push({
      id: `track-${t + 1}`,
      target: `object-${Math.floor(t / 3)}`,
      property,
      keys: Array.from({ length: keysPerTrack }, (_, k) => ({
        frame: k * step,
        value: property === "quaternion" ? [0, Math.sin(k / 10), 0, Math.cos(k / 10)] : [k, k * 0.5, -k],
        interpolation: k % 2 === 0 ? "smooth" : "linear",
      })),
    });
  }
  return { version: 1, fps: { numerator: 30, denominator: 1 }, durationFrames, tracks };
}

function measure(name: string, runs: number, goalMs: number, work: (i: number) => unknown) {
  for (let i = 0; i < Math.min(3, runs); i++) work(i);
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    work(i);
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  const p95 = times[Math.min(times.length - 1, Math.floor(times.length * 0.95))];
  const worst = times[times.length - 1];
  console.log(
    `${name.padEnd(46)} median ${times[Math.floor(times.length / 2)].toFixed(3).padStart(8)} ms  p95 ${p95
      .toFixed(3)
      .padStart(
        8,
      )} ms  worst ${worst.toFixed(3).padStart(8)} ms  goal ${goalMs} ms  ${p95 < goalMs ? "met" : "MISSED"}`,
  );
}

const regular = take(200, 50, 3000);
const snapshot = { document: JSON.parse(JSON.stringify(regular)) as unknown, revision: "r1" };
console.log("take: 200 tracks × 50 keys, 3000 frames");
measure("open: check the agent's take, build the state", 10, 500, () => initialEditorState(snapshot));

const state = initialEditorState(snapshot);
// 60 Hz for 3 s: 180 seeks, each sampled and turned into the preview's pose message.
measure("seek: samples, motion path and pose message", 180, 8, (i) => {
  const seeked = motionEditorReducer(state, { type: "seek", frame: (i * 17) % 3000 });
  const samples = sampleTracks(seeked.document, seeked.frame);
  return JSON.stringify(
    motionFrameMessage(
      seeked.document,
      seeked.frame,
      samples,
      false,
      motionPath(seeked.document, "object-0", true),
    ),
  );
});
measure("key drag: one move of a key", 50, 4, (i) =>
  motionEditorReducer(state, {
    type: "edit",
    edit: { type: "move-key", track: "track-1", from: 60, to: 61 + (i % 50) },
  }),
);

const large = initialEditorState({ document: take(2000, 50, 10000), revision: "r1" });
console.log("take: 2000 tracks × 50 keys (100,000 keys), 10000 frames");
// The editor keeps the working take's text from its unsaved check; the save's fingerprint reuses it.
const largeText = JSON.stringify(large.document);
measure("save: request id fingerprint and request text", 10, 1000, (i) => {
  const pending = pendingSaveFor(null, "film.motion.json", large.revision, largeText, () => `id-${i}`);
  return JSON.stringify(
    takeApply(
      { actor: "desktop-x", path: "film.motion.json", revision: large.revision, document: large.document },
      pending.requestId,
    ),
  );
});
// After an edit only the new take is written out; the saved take's text is kept.
const textOf = recentJsonTexts();
textOf(large.saved);
measure(
  "unsaved: compare the take's JSON texts",
  10,
  1000,
  () => textOf({ ...large.document }) !== textOf(large.saved),
);
measure("unchanged poll: compare revisions", 1000, 5, () =>
  isChangedElsewhere({ revision: "r1" }, large.revision),
);
