// The asset library's answers from the agent stand-in over loopback: opening to the first 24 of
// 5,000 packages, a search, a filter and a page change (targets 300 ms for opening, 150 ms for the
// others, as the page sees them), and a package's details. Median of several runs each.
import { startAgent } from "../../standins/agent/index.ts";

const TOKEN = "b".repeat(64);
const RUNS = 15;

const agent = await startAgent({ token: TOKEN, log: () => undefined });

async function ask(body: object): Promise<number> {
  const started = performance.now();
  const answer = await fetch(`${agent.url}/asset-library`, {
    method: "POST",
    headers: { authorization: `Bearer ${TOKEN}`, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  await answer.json();
  return performance.now() - started;
}

async function median(body: object): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < RUNS; i += 1) times.push(await ask(body));
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const cases: [string, object, number][] = [
  ["open (first 24 of all)", { query: "", offset: 0, filters: {} }, 300],
  ["search", { query: "office chair", offset: 0, filters: {} }, 150],
  ["filter", { query: "", offset: 0, filters: { provider: "scenario", format: "glb" } }, 150],
  ["page change", { query: "", offset: 2400, filters: {} }, 150],
  ["package details", { id: "nvidia/hospital-bed" }, 150],
];
try {
  for (const [name, body, target] of cases) {
    const ms = await median(body);
    console.log(
      `${name.padEnd(24)} ${ms.toFixed(1).padStart(7)} ms  (target ${target} ms) ${ms <= target ? "ok" : "OVER"}`,
    );
  }
} finally {
  await agent.close();
}
