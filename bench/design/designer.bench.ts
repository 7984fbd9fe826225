// The designer's work on the page's thread: an unchanged 1,000-part `ui-tree` poll, which must end
// without a render (target under 5 ms), and one pointer move of a resize handle while a draft is in
// flight (target under 2 ms). Best of several rounds, after a warm-up.
import { performance } from "node:perf_hooks";
import { outside } from "../../app/src/agent/outside";
import { UiDesignerStore, type DesignerApi } from "../../app/src/preview/design/designerStore";
import { resizeStart, resizeValues } from "../../app/src/preview/design/handles";

const partCount = 1000;
const rounds = 30;

function best(label: string, targetMs: number, work: (round: number) => unknown): void {
  for (let i = 0; i < 3; i++) work(i);
  const times: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    work(i);
    times.push(performance.now() - start);
  }
  const fastest = Math.min(...times);
  const median = times.sort((a, b) => a - b)[Math.floor(times.length / 2)];
  const verdict = median < targetMs ? "within" : "OVER";
  console.log(
    `${label}: best ${fastest.toFixed(3)} ms, median ${median.toFixed(3)} ms (target ${targetMs} ms: ${verdict})`,
  );
}

const nodes = Array.from({ length: partCount }, (_, i) => ({
  id: `ui-${i}`,
  ...(i === 0 ? {} : { parent: `ui-${Math.floor((i - 1) / 8)}` }),
  use: `App.jsx:${i + 1}:7-${i + 1}:40`,
  signature: `Button&props=label+code=${i.toString(16).padStart(12, "0")}`,
  kind: i === 0 ? "Panel" : i % 8 === 1 ? "Row" : "Button",
  name: `button part ${i}`,
  visible: true,
}));

// A draft that never answers keeps every later move pending, as while the agent is slow.
const pending: DesignerApi = {
  edit: () => new Promise(() => {}),
  setTheme: () => new Promise(() => {}),
  writeFile: () => new Promise(() => {}),
};
const store = new UiDesignerStore({
  projectId: "bench",
  running: false,
  api: pending,
  post: () => {},
  onFragment: () => {},
  onCodeChanged: () => {},
  onThemeChanged: () => {},
});
store.enable();
store.receive({ op: "ui-tree", fields: outside({ nodes }) });
let renders = 0;
store.subscribe(() => renders++);
const unchanged = outside({ nodes: structuredClone(nodes) });

console.log(`${partCount} UI parts, best and median of ${rounds}`);
best("unchanged ui-tree poll (read, compare, no render)", 5, () => {
  store.receive({ op: "ui-tree", fields: unchanged });
  if (renders !== 0) throw new Error("an unchanged tree caused a render");
});

const element = {
  source: "App.jsx:1:7-1:40",
  signature: "Panel&props=width+code=0",
  code: "<Panel />",
  kind: "Panel",
  props: [{ name: "width", value: 0.4, literal: true, code: "width={0.4}" }],
  movable: false,
  container: true,
};
const rect = {
  use: element.source,
  left: 100,
  top: 100,
  width: 400,
  height: 300,
  unitsPerPixel: 0.001,
  children: [],
};
store.setElement(element);
store.dragStart();
const start = resizeStart(element, rect);
best("resize handle pointer move (values and pump)", 2, (round) => {
  store.dragTo(resizeValues(start, "corner", 3 + round, 2 + round));
});
store.disable();
