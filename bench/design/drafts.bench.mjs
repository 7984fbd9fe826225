// Draft round trips of a resize drag against the stand-in agent on loopback: 60 draft edits of a
// panel's width one after the other, each answered before the next (target p95 under 50 ms).
import { performance } from "node:perf_hooks";
import { startStandinAgent } from "../../app/e2e/support/index.mjs";

const targetMs = 50;
const drafts = 60;
const scene = `import { Panel, Button } from "./ui/components/index.jsx";

export default function App() {
  return (
    <group name="Stage">
      <Panel title="Settings" width={0.3}>
        <Button label="Go" />
      </Panel>
    </group>
  );
}
`;

const agent = await startStandinAgent({ speed: 50 });
try {
  const { id } = await agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name: "Drafts", template: "react-xr-developer" }),
  });
  await agent.call(`/projects/${id}/ui/kit`, { method: "POST", body: "{}" });
  await agent.call(`/projects/${id}/file`, {
    method: "PUT",
    body: JSON.stringify({ path: "App.jsx", content: scene }),
  });
  // The panel's place and signature as the preview lists them, as the designer would have them.
  const preview = await agent.call(`/projects/${id}/preview`, { method: "POST", body: "{}" });
  const ui = await (await fetch(`${preview.url}__quillmoor/ui.json`)).json();
  let at = { source: ui.parts[0].use, signature: ui.parts[0].signature };
  const times = [];
  for (let i = 0; i < drafts; i++) {
    const begin = performance.now();
    const answer = await agent.call(`/projects/${id}/ui/edit`, {
      method: "POST",
      body: JSON.stringify({ ...at, edit: { op: "props", values: { width: 0.3 + i / 1000 } }, draft: true }),
    });
    times.push(performance.now() - begin);
    at = answer.selection;
  }
  times.sort((a, b) => a - b);
  const p95 = times[Math.floor(times.length * 0.95) - 1];
  const median = times[Math.floor(times.length / 2)];
  console.log(
    `${drafts} draft round trips: median ${median.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms (target p95 ${targetMs} ms: ${p95 < targetMs ? "within" : "OVER"})`,
  );
} finally {
  await agent.close();
}
