// One error report: how it is built from a thrown value, its identity among the reports of a page
// load, and the run failures that are the user's account's business rather than a fault.
import { appVersion } from "./appVersion";
import { scrubStack, scrubText } from "./scrub";

export type ReportSurface = "app" | "run";

/** Members in the order they are sent; absent ones are left out. */
export interface ErrorReport {
  surface: ReportSurface;
  appVersion: string;
  where?: string;
  os: string;
  name: string;
  message: string;
  stack?: string;
}

/** The operating system as the web view's user-agent text names it. */
export function osOf(userAgent: string): "macos" | "windows" | "linux" {
  if (/mac/i.test(userAgent)) return "macos";
  if (userAgent.includes("Win")) return "windows";
  return "linux";
}

const os = osOf(typeof navigator === "undefined" ? "" : navigator.userAgent);

interface ThrownError {
  name: string;
  message: string;
  stack?: string;
}

/** A text thrown as it is gets no stack: one made here would show only the reporter itself. */
function asError(thrown: unknown): ThrownError {
  if (thrown instanceof Error) {
    return {
      name: typeof thrown.name === "string" && thrown.name ? thrown.name : "Error",
      message: String(thrown.message),
      stack: typeof thrown.stack === "string" ? thrown.stack : undefined,
    };
  }
  return { name: "Error", message: typeof thrown === "string" ? thrown : "Unknown error" };
}

export function buildErrorReport(thrown: unknown, surface: ReportSurface, where?: string): ErrorReport {
  const error = asError(thrown);
  const report: ErrorReport = {
    surface,
    appVersion,
    ...(surface === "app" && where !== undefined ? { where } : {}),
    os,
    name: scrubText(error.name, 60),
    message: scrubText(error.message, 300),
  };
  if (surface === "app" && error.stack) {
    const stack = scrubStack(error.stack);
    if (stack) report.stack = stack;
  }
  return report;
}

// A quoted name of at most 80 characters; numbers, except an HTTP status.
const quoted = /["'`][^"'`]{0,80}["'`]/g;
const numbers = /\bHTTP [1-5]\d\d(?!\d)|\d+/g;

/** Reports that differ only in quoted names, in numbers or after 120 characters share a key. */
export function reportKey(report: { surface: string; name: string; message: string }): string {
  const message = report.message
    .replace(quoted, "…")
    .replace(numbers, (match) => (match.startsWith("HTTP") ? match : "0"))
    .slice(0, 120);
  return `${report.surface}:${report.name}:${message}`;
}

const quotaMessage =
  /insufficient[ _]balance|insufficient_quota|spend(?:ing)? limit exceeded|rate-limited upstream|balance at the node is too small/i;

/** Out of credit or rate-limited: the user's account, not a fault of the product. */
export function isQuotaError(message: string): boolean {
  return /^(?:Error: )?(?:402|429)(?!\d)/.test(message) || quotaMessage.test(message);
}
