// Run-summary telemetry: the user's switch, delivery of the agent's run summaries and of error
// report batches. Summaries are never lost: whatever is not delivered is found again in the agent's
// run list at the next flush.
import { api } from "../agent";
import type { RunSummary } from "../agent/runs";
import { appVersion } from "./appVersion";
import { accessToken } from "./hostedClient";
import { hostedSettings } from "./hostedSettings";
import { readStoredList, writeStoredList } from "./storedList";
import { jsonBody, webApiJson } from "./webApiRequest";
import { messageOf } from "../ui/errorMessage";

export const telemetrySwitchKey = "quillmoor.telemetry";
export const deliveredRunsKey = "quillmoor.telemetry.sent";

const deliveredLimit = 500;
const summaryAgeLimitMs = 30 * 86_400_000;
const summariesPerFlush = 25;
const finishedStates = new Set(["completed", "failed", "cancelled"]);

/** A refusal the web API will give again for the same record: it counts as delivered. */
function isPermanentRefusal(message: string): boolean {
  return message === "400" || /invalid|required/i.test(message);
}

function readDeliveredRuns(): string[] {
  return readStoredList(deliveredRunsKey).filter((id): id is string => typeof id === "string");
}

function summariesDue(
  runs: readonly RunSummary[],
  delivered: ReadonlySet<string>,
  now: number,
): RunSummary[] {
  return runs
    .filter(
      (run) =>
        finishedStates.has(run.state) && run.createdAt > now - summaryAgeLimitMs && !delivered.has(run.id),
    )
    .slice(-summariesPerFlush);
}

async function flushSummaries(): Promise<void> {
  if (!telemetryClient.enabled() || !(await accessToken())) return;
  const delivered = readDeliveredRuns();
  const due = summariesDue(await api.runs.list(), new Set(delivered), Date.now());
  for (const run of due) {
    let summary: unknown;
    try {
      summary = await api.runs.telemetry(run.id);
    } catch {
      continue;
    }
    if (await telemetryClient.send(summary)) {
      delivered.push(run.id);
      writeStoredList(deliveredRunsKey, delivered.slice(-deliveredLimit));
    }
  }
}

let runningFlush: Promise<void> | null = null;

export const telemetryClient = {
  /** On unless the user turned it off; unreadable storage counts as on. */
  enabled(): boolean {
    try {
      return localStorage.getItem(telemetrySwitchKey) !== "off";
    } catch {
      return true;
    }
  },
  set(on: boolean): void {
    try {
      localStorage.setItem(telemetrySwitchKey, on ? "on" : "off");
    } catch {
      // The switch stays as it was.
    }
  },
  /** Whether the summary counts as delivered: sent, or refused for good. */
  async send(summary: unknown): Promise<boolean> {
    const { appVersion: _ignored, ...members } = (summary ?? {}) as Record<string, unknown>;
    try {
      await webApiJson("/api/telemetry", jsonBody("POST", { ...members, appVersion }));
      return true;
    } catch (error) {
      return isPermanentRefusal(messageOf(error));
    }
  },
  /** One batch of error reports; the answer is not looked at and failures lose the batch. */
  async errors(reports: readonly unknown[]): Promise<void> {
    try {
      await fetch(`${hostedSettings.webApiBase}/api/errors`, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ reports }),
      });
    } catch {
      // Lost: error reports are not kept.
    }
  },
  /** Delivers the summaries of finished runs not yet delivered; a call during a flush joins it. */
  flush(): Promise<void> {
    runningFlush ??= flushSummaries()
      .catch(() => {})
      .finally(() => {
        runningFlush = null;
      });
    return runningFlush;
  },
};
