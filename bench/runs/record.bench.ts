// Recording a long run's events: the run controller's `record` against the bare minimum (a set lookup
// and an array append), for events that arrive in order, and with 1 in 100 arriving late.
import { performance } from "node:perf_hooks";
import type { RunEvent, RunEventEnvelope } from "../../app/src/agent/runs";
import {
  RunController,
  type RunControllerDeps,
} from "../../app/src/runs/runController";

const eventCount = 20_000;
const rounds = 5;

function event(seq: number): RunEvent {
  if (seq % 50 === 0)
    return {
      type: "tool_call",
      name: "read_file",
      args: { file_path: `src/f${seq}.js` },
    };
  if (seq % 7 === 0)
    return { type: "thinking_delta", delta: "more reasoning " };
  return { type: "text_delta" };
}

const inOrder: RunEventEnvelope[] = Array.from(
  { length: eventCount },
  (_, seq) => ({
    runId: "r1",
    seq,
    ts: seq,
    event: event(seq),
  }),
);

/** Every hundredth event held back by ten places; every fifth sent twice. */
const withLate: RunEventEnvelope[] = [];
for (let i = 0; i < eventCount; i++) {
  if (i % 100 === 50) continue;
  withLate.push(inOrder[i]);
  if (i % 100 === 60) withLate.push(inOrder[i - 10]);
  if (i % 5 === 0) withLate.push(inOrder[i]);
}

function controller(): RunController {
  const stream = {
    readyState: 1,
    onerror: null,
    addEventListener() {},
    close() {},
  };
  const deps: RunControllerDeps = {
    projectId: "p1",
    runs: {
      create: async () => ({ runId: "r1" }),
      list: async () => [],
      get: async () => ({ id: "r1", state: "running", events: [] }),
      approve: async () => {},
      steer: async () => {},
      resume: async () => {},
      cancel: async () => {},
      telemetry: async () => ({}),
      eventsUrl: async () => "events",
    },
    prepare: async () => ({
      project: null,
      template: undefined,
      inCloud: false,
      engine: "pi",
      services: undefined,
      body: {
        budget: {},
        thinking: "medium",
        systemOne: { mode: "assist", providers: [] },
      },
    }),
    invalidate: async () => {},
    openStream: () => stream,
    reporter: { report() {}, runFailed() {}, collect: async () => {} },
    telemetry: { flush: async () => {} },
    usage: { runStarted() {}, runFinished() {} },
  };
  return new RunController(deps);
}

async function recordAll(envelopes: RunEventEnvelope[]): Promise<number> {
  const run = controller();
  await run.start("bench");
  run.subscribe(() => {});
  const start = performance.now();
  for (const envelope of envelopes) run.record(envelope);
  const elapsed = performance.now() - start;
  if (run.getSnapshot().events.length !== eventCount)
    throw new Error("events went missing");
  return elapsed;
}

function bareMinimum(envelopes: RunEventEnvelope[]): number {
  const start = performance.now();
  const seen = new Set<number>();
  const list: RunEventEnvelope[] = [];
  for (const envelope of envelopes) {
    if (seen.has(envelope.seq)) continue;
    seen.add(envelope.seq);
    list.push(envelope);
  }
  const elapsed = performance.now() - start;
  if (list.length !== eventCount) throw new Error("events went missing");
  return elapsed;
}

async function best(
  label: string,
  measure: () => Promise<number> | number,
): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < rounds; i++) times.push(await measure());
  const fastest = Math.min(...times);
  console.log(
    `${label}: ${fastest.toFixed(1)} ms (${((fastest * 1000) / eventCount).toFixed(2)} µs an event)`,
  );
  return fastest;
}

console.log(`${eventCount} events, best of ${rounds}`);
const ordered = await best("record, in order", () => recordAll(inOrder));
const late = await best("record, 1% late and 20% repeated", () =>
  recordAll(withLate),
);
const baseline = await best("bare set lookup and append", () =>
  bareMinimum(inOrder),
);
console.log(
  `ratios: in order ${(ordered / baseline).toFixed(1)}× the bare minimum, late ${(late / ordered).toFixed(2)}× in order`,
);
