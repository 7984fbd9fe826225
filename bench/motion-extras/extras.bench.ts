// Bulk copy, speech baking and headset pushes at the sizes the limits allow: the pure work, and the
// push rhythm of a live session against the agent stand-in on loopback.
import { performance } from "node:perf_hooks";
import { applyBulkCopy } from "../../app/src/motion/bulk/bulkCopy";
import type { MotionDocument, MotionKey } from "../../app/src/motion/document";
import { HeadsetLink } from "../../app/src/motion/headset/headsetLink";
import { sampleTracks } from "../../app/src/motion/sampling";
import { bakePerformance } from "../../app/src/motion/speech/bake";
import { initialEditorState, motionEditorReducer } from "../../app/src/motion/editor/takeState";
import { validateMotionDocument } from "../../app/src/motion/validate";
import { startAgent } from "../../standins/agent/index.ts";
import { machineNote, summary, verdict } from "../support/figures.mjs";

function measure(name: string, goal: number, runs: number, work: () => unknown): boolean {
  for (let i = 0; i < 3; i++) work();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    work();
    times.push(performance.now() - start);
  }
  const { best, median } = summary(times);
  console.log(
    `${name.padEnd(52)} best ${best.toFixed(2).padStart(8)} ms  median ${median.toFixed(2).padStart(8)} ms  ` +
      `goal ${goal} ms  ratio ${(median / goal).toFixed(2)}  ${verdict(median < goal)}`,
  );
  return median < goal;
}

const key = (frame: number, value: MotionKey["value"]): MotionKey => ({
  frame,
  value,
  interpolation: "linear",
});

// A 24-key position track copied to 4,095 objects: 4,096 tracks and 98,304 keys in the result.
const source: MotionDocument = {
  version: 1,
  fps: { numerator: 30, denominator: 1 },
  durationFrames: 300,
  tracks: [
    {
      id: "track-1",
      target: "source",
      property: "position",
      keys: Array.from({ length: 24 }, (_, i) => key(i * 4, [i, 0, -i])),
    },
  ],
};
const destinations = Array.from({ length: 4095 }, (_, i) => `object-${i}`);
const copy = {
  sourceTarget: "source",
  targets: destinations,
  collision: "reject",
  staggerFrames: 0,
  random: { seed: "1", frameJitter: 2, positionJitter: [0.5, 0.5, 0.5] },
  frameOffset: 4,
};
const copied = applyBulkCopy(source, copy).document;

// 120 s of speech at 60 fps, 15 mouth controls.
const speechTake: MotionDocument = {
  version: 1,
  fps: { numerator: 60, denominator: 1 },
  durationFrames: 7300,
  tracks: [],
};
const shapes = ["A", "B", "C", "D", "E", "F", "G", "H", "X"] as const;
const cues = Array.from({ length: 1200 }, (_, i) => ({
  start: i / 10,
  end: (i + 1) / 10,
  value: shapes[(i * 7) % 9],
}));
const controls = Array.from({ length: 15 }, (_, i) => `mouth_${i}`);
const mapping = Object.fromEntries(
  shapes
    .filter((s) => s !== "X")
    .map((shape, s) => [
      shape,
      Object.fromEntries(controls.filter((_, c) => (c + s) % 3 !== 0).map((c) => [c, 0.8])),
    ]),
);
const speech = { target: "face", startFrame: 0, endFrame: 7201, collision: "reject", cues, mapping };

console.log(machineNote());
console.log(
  `bulk result: ${copied.tracks.length} tracks, ${copied.tracks.reduce((n, t) => n + t.keys.length, 0)} keys`,
);
const results = [
  measure("applyBulkCopy, 24 keys to 4,095 objects", 100, 20, () => applyBulkCopy(source, copy)),
  measure("bakePerformance, 120 s at 60 fps, 15 controls", 50, 20, () => bakePerformance(speechTake, speech)),
];
// Apply in the editor: the copy onto the editor's own take, then the editor's `document` step; the
// second figure hands the editor a take it has to check again, as every Apply did before.
const editorState = initialEditorState({ document: source });
const editorApply = (again: boolean) => {
  const { document } = applyBulkCopy(editorState.document, copy);
  return motionEditorReducer(editorState, { type: "document", document: again ? { ...document } : document });
};
measure("Apply in the editor: copy and take it", 100, 20, () => editorApply(false));
measure("  the same, checked again by the editor", 100, 20, () => editorApply(true));

const pushTake = validateMotionDocument(copied);
let pushFrame = 0;
const pushState = () => ({
  samples: sampleTracks(pushTake, (pushFrame = (pushFrame + 1) % 300)),
  shot: null,
  info: { generation: 1, frame: pushFrame, last: 299, name: "object-1", target: "object-1" },
});
results.push(
  measure("push body with 4,096 tracks (sample and JSON)", 5, 200, () => JSON.stringify(pushState())),
);

/** Pushes of a live session for five seconds against the stand-in over loopback; answers the p95 interval. */
async function pushInterval(): Promise<number> {
  const token = "b".repeat(64);
  const agent = await startAgent({ token, log: () => undefined });
  const call = async (method: string, path: string, body?: unknown) => {
    const answer = await fetch(agent.url + path, {
      method,
      headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status}`);
    return answer.status === 204 ? undefined : answer.json();
  };
  try {
    const project = (await call("POST", "/projects", { name: "Bench" })).id as string;
    const sent: number[] = [];
    const link = new HeadsetLink(
      {
        start: () => call("POST", `/projects/${project}/authoring/headset`, { path: "film.motion.json" }),
        sync: async (session, state) => {
          sent.push(performance.now());
          return (await call("PUT", `/projects/${project}/authoring/headset/${session}`, state)).intents;
        },
        stop: (session) => call("DELETE", `/projects/${project}/authoring/headset/${session}`),
        qr: async (url) => url,
      },
      pushState,
      () => undefined,
      () => undefined,
    );
    await link.connect();
    await new Promise((resolve) => setTimeout(resolve, 5000));
    link.dispose();
    const intervals = sent
      .slice(1)
      .map((at, i) => at - sent[i])
      .sort((a, b) => a - b);
    const p95 = intervals[Math.floor(intervals.length * 0.95)];
    console.log(
      `${"push interval over 5 s, p95".padEnd(52)} p95 ${p95.toFixed(1).padStart(8)} ms  pushes ${sent.length}  ` +
        `goal 120 ms  ratio ${(p95 / 120).toFixed(2)}  ${verdict(p95 < 120)}`,
    );
    return p95;
  } finally {
    await agent.close();
  }
}

void pushInterval().then((p95) => {
  results.push(p95 < 120);
  console.log(results.every(Boolean) ? "all goals met" : "SOME GOALS MISSED");
});
