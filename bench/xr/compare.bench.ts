// The fixture comparisons on large inputs: `compareScenes` on 10,000 objects a side, half of them
// moved or recoloured (target under 20 ms), and the pixel count of two 96 × 96 pictures that
// `compareImages` runs after drawing; and the check of a 21 MB fixture's text that finds its
// recording, which a replay and a save of a recording sent as text each run once (target under
// 100 ms of their 1 s). Best of several rounds, after a warm-up.
import { performance } from "node:perf_hooks";
import { differingPixelRatio } from "../../app/src/preview/imageDiff";
import { checkJsonText } from "../../app/src/preview/jsonCheck";
import { compareScenes, describeSceneDiff } from "../../app/src/preview/sceneDiff";
import { recordingAnswer } from "./recording.page";

const objectCount = 10_000;
const rounds = 20;

const golden = Array.from({ length: objectCount }, (_, i) => ({
  type: i % 3 === 0 ? "group" : "mesh",
  ...(i % 4 === 0 ? {} : { name: `part ${i}` }),
  visible: i % 29 !== 0,
  position: [i * 0.01, 1.2, -1],
  color: `#${(i % 4096).toString(16).padStart(3, "0")}`,
}));
const now = golden.map((object, i) => ({
  ...object,
  position: i % 2 === 0 ? [object.position[0] + 0.2, 1.2, -1] : object.position,
  color: i % 5 === 0 ? "#fff" : object.color,
}));
const pixelsA = new Uint8ClampedArray(96 * 96 * 4).map((_, i) => (i * 7) % 256);
const pixelsB = pixelsA.map((value, i) => (i % 13 === 0 ? 255 - value : value));

function best(label: string, targetMs: number, work: () => unknown): void {
  for (let i = 0; i < 3; i++) work();
  const times: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    work();
    times.push(performance.now() - start);
  }
  const fastest = Math.min(...times);
  const median = times.sort((a, b) => a - b)[Math.floor(times.length / 2)];
  const verdict = fastest < targetMs ? "within" : "OVER";
  console.log(
    `${label}: best ${fastest.toFixed(2)} ms, median ${median.toFixed(2)} ms (target < ${targetMs} ms: ${verdict})`,
  );
}

// The text is read, as the status line reads it, so laying it out in one piece is timed too.
best("compareScenes, 10,000 objects a side, with its text", 20, () => {
  const text = describeSceneDiff(compareScenes(golden, now));
  return text.charCodeAt(text.length >> 1);
});
best("pixel count of two 96 × 96 pictures", 30, () => differingPixelRatio(pixelsA, pixelsB));

const { recording, screenshot, scene } = recordingAnswer(20);
const fixtureText = JSON.stringify({ format: "quillmoor.xrrec", golden: screenshot, scene, iwer: recording });
best(`check of a ${(fixtureText.length / 1e6).toFixed(1)} MB fixture's text, its recording found`, 100, () => {
  if (!checkJsonText(fixtureText, [["iwer"], ["iwer", "frames"]])) throw new Error("not JSON");
});
