// Error reports of the page, of failed runs and of the agent, sent scrubbed to the web API while
// telemetry is on: each distinct report once per page load, at most 30 of them.
import { api } from "../agent";
import { buildErrorReport, isQuotaError, reportKey } from "./errorReport";
import { telemetryClient } from "./telemetry";

const distinctLimit = 30;
const batchSize = 10;

/** The key of a report, or null for a record that lacks what a key is made of. */
function keyOf(report: unknown): string | null {
  if (report === null || typeof report !== "object") return null;
  const { surface, name, message } = report as Record<string, unknown>;
  if (typeof surface !== "string" || typeof name !== "string" || typeof message !== "string") return null;
  return reportKey({ surface, name, message });
}

/**
 * A page load's sender: it sends the reports not seen before, in batches of ten. A malformed report
 * is skipped on its own: the agent hands its reports over only once, so the rest must still go.
 */
export function createReportSender(): (reports: readonly unknown[]) => void {
  const seenKeys = new Set<string>();
  return (reports) => {
    if (!telemetryClient.enabled()) return;
    const kept: unknown[] = [];
    for (const report of reports) {
      const key = keyOf(report);
      if (key === null || seenKeys.has(key) || seenKeys.size >= distinctLimit) continue;
      seenKeys.add(key);
      kept.push(report);
    }
    for (let start = 0; start < kept.length; start += batchSize) {
      void telemetryClient.errors(kept.slice(start, start + batchSize));
    }
  };
}

export const sendErrorReports = createReportSender();

/** Reporting never raises: a report that cannot be made is not sent. */
function quietly(step: () => void): void {
  try {
    step();
  } catch {
    // Not reported.
  }
}

export const errorReporter = {
  /** An error of the page, caught at `where`. */
  report(error: unknown, where: string): void {
    quietly(() => sendErrorReports([buildErrorReport(error, "app", where)]));
  },
  /** A run that ended with an error; quota and balance failures are not faults. */
  runFailed(message: string): void {
    quietly(() => {
      if (!isQuotaError(message)) sendErrorReports([buildErrorReport(message, "run")]);
    });
  },
  /** Forwards the reports the agent has queued, as it wrote them. */
  async collect(): Promise<void> {
    try {
      const answer = await api.errors.take();
      if (Array.isArray(answer?.reports)) sendErrorReports(answer.reports);
    } catch {
      // Nothing to forward this time.
    }
  },
  /** Reports uncaught errors and unhandled rejections; the browser's own handling goes on. */
  install(): void {
    window.addEventListener("error", (event) => errorReporter.report(event.error ?? event.message, "window"));
    window.addEventListener("unhandledrejection", (event) => errorReporter.report(event.reason, "promise"));
  },
};
