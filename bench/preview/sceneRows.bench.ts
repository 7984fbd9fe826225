// The scene tree's work on a large scene: building the rows of 10,000 objects with and without a
// filter (target under 10 ms each), and an unchanged 10,000-object `tree` answer, which must end
// without a redraw (target under 10 ms). Best of several rounds, after a warm-up.
import { performance } from "node:perf_hooks";
import { outside } from "../../app/src/agent/outside";
import { buildSceneRows, changedSceneNodes, type SceneNode } from "../../app/src/preview/sceneRows";

const nodeCount = 10_000;
const rounds = 20;
const targetMs = 10;

/** A scene ten wide at each level, with names, types and sources like a project's. */
const nodes: SceneNode[] = Array.from({ length: nodeCount }, (_, i) => ({
  id: `obj-${i}`,
  parent: i < 10 ? null : `obj-${Math.floor(i / 10) - 1}`,
  type: i % 3 === 0 ? "Group" : "Mesh",
  name: `part ${i}`,
  source: `src/parts/Part${i % 40}.jsx:${(i % 200) + 1}:5-${(i % 200) + 3}:12`,
  visible: i % 17 !== 0,
  ...(i % 500 === 0 ? { rig: true } : {}),
}));
const answer = outside({ type: "quillmoor-xr", op: "tree", nodes });
const shown = changedSceneNodes(answer, null)!;

function best(label: string, work: () => unknown): number {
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
    `${label}: best ${fastest.toFixed(2)} ms, median ${median.toFixed(2)} ms (target ${targetMs} ms: ${verdict})`,
  );
  return fastest;
}

const options = { collapsed: new Set<string>(), showRig: false };
console.log(`${nodeCount} scene objects, best of ${rounds}`);
best("rows, no filter", () => buildSceneRows(nodes, { ...options, filter: "" }));
best("rows, filter 'part12'", () => buildSceneRows(nodes, { ...options, filter: "part12" }));
best("rows, filter 'part 99' (deep matches)", () => buildSceneRows(nodes, { ...options, filter: "part 99" }));
best("unchanged tree answer (read, compare, no redraw)", () => {
  if (changedSceneNodes(answer, shown) !== null) throw new Error("an unchanged answer counted as changed");
});
