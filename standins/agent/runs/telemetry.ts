// Figures worked out from a run's events: the run summary and usage rows.
import type { RunEventEnvelope, RunRecord } from "./records.ts";

interface UsageFigures {
  costUsd: number;
  input: number;
  output: number;
  cacheRead: number;
  cacheWrite: number;
}

export function usageOf(events: readonly RunEventEnvelope[]): UsageFigures {
  const total: UsageFigures = { costUsd: 0, input: 0, output: 0, cacheRead: 0, cacheWrite: 0 };
  for (const { event } of events) {
    if (event.type !== "usage") continue;
    const usage = event.usage as Partial<UsageFigures>;
    for (const key of Object.keys(total) as (keyof UsageFigures)[]) total[key] += Number(usage[key] ?? 0);
  }
  total.costUsd = Number(total.costUsd.toFixed(6));
  return total;
}

const count = (events: readonly RunEventEnvelope[], test: (event: RunEventEnvelope["event"]) => boolean) =>
  events.filter((envelope) => test(envelope.event)).length;

export function runTelemetry(record: RunRecord, events: readonly RunEventEnvelope[], template: string) {
  const usage = usageOf(events);
  const checks = events
    .filter((envelope) => envelope.event.type === "verification")
    .map((envelope) => envelope.event);
  const end = record.finishedAt ?? events[events.length - 1]?.ts ?? record.createdAt;
  return {
    runId: record.id,
    state: record.state,
    engine: record.engine,
    model: record.model,
    template,
    host: "linux",
    durationMs: Math.max(0, end - record.createdAt),
    toolCalls: count(events, (event) => event.type === "tool_call"),
    repairs: count(events, (event) => event.type === "reverted"),
    approvals: count(events, (event) => event.type === "approval_resolved" && event.approved === true),
    denials: count(events, (event) => event.type === "approval_resolved" && event.approved === false),
    ...(checks.length ? { buildFirstPass: checks[0].pass === true } : {}),
    costUsd: usage.costUsd,
    inputTokens: usage.input,
    outputTokens: usage.output,
    fastEdits: count(events, (event) => event.type === "fast" && event.kind !== "compact"),
    codeSearches: count(events, (event) => event.type === "tool_call" && event.name === "search_code"),
    compactions: count(events, (event) => event.type === "fast" && event.kind === "compact"),
  };
}
