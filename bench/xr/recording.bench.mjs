// A 20 MB XR recording saved as a fixture, and its replay read and sent (each under 1 s), with the
// page's own code against the stand-in agent over loopback.
//   node bench/xr/recording.bench.mjs <bundle of bench/xr/recording.page.ts>
import { stat } from "node:fs/promises";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { startAgent } from "../../standins/index.mjs";
import { machineNote, summary, verdict } from "../support/figures.mjs";

const [bundle] = process.argv.slice(2);
const page = await import(pathToFileURL(resolve(bundle)).href);
const runs = 3;
const token = "x".repeat(64);
const agent = await startAgent({ token, log: () => {} });
try {
  page.setAgentConnection({ port: Number(new URL(agent.url).port), token });
  const response = await fetch(`${agent.url}/projects`, {
    method: "POST",
    headers: {
      authorization: `Bearer ${token}`,
      "content-type": "application/json",
    },
    body: JSON.stringify({
      name: "Recording bench",
      template: "react-xr-developer",
    }),
  });
  const { id } = await response.json();
  const answer = page.recordingAnswer(20);
  const saves = [];
  const replays = [];
  let path;
  for (let i = 0; i < runs; i += 1) {
    let start = performance.now();
    path = await page.saveRecording(id, answer);
    saves.push(performance.now() - start);
    start = performance.now();
    await page.replayRecording(id, path);
    replays.push(performance.now() - start);
  }
  const megabytes = (await stat(join(agent.projectsDir, id, path))).size / 1e6;
  for (const [label, times] of [
    [`${megabytes.toFixed(1)} MB recording saved as a fixture`, saves],
    ["its replay read, parsed and sent", replays],
  ]) {
    const { best, median } = summary(times);
    console.log(
      `${label}: best ${best.toFixed(0)} ms, median ${median.toFixed(0)} ms over ${runs} runs ` +
        `(target under 1000 ms: ${verdict(median < 1000)}); ${machineNote()}`,
    );
  }
} finally {
  await agent.close();
}
