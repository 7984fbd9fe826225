// Texts of the conversation's one-line rows and the cleaning of text that comes from the agent.
import type { RunEvent } from "../agent/runs";

// Control characters are exactly what this pattern looks for.
// eslint-disable-next-line no-control-regex
const formatOrControl = /[\p{Cf}\u0000-\u0008\u000B-\u001F\u007F]/gu;
const c1Control = /[\u0080-\u009F]/g;

/** Replaces format characters (zero-width, bidirectional controls) and C0 controls but tab and line feed with "�". */
export function sanitizeText(text: string): string {
  return text.replace(formatOrControl, "\uFFFD");
}

/** For short labels (the approval card's tool name, risk and estimate): C1 controls are replaced too. */
export function sanitizeLabel(text: string): string {
  return sanitizeText(text).replace(c1Control, "\uFFFD");
}

const argSummaryLimit = 80;

/** One line for a tool call's arguments: its path, else its command, else its search pattern. */
export function toolArgSummary(args: Record<string, unknown> | null | undefined): string {
  const { file_path: filePath, command, pattern } = args ?? {};
  const raw =
    typeof filePath === "string"
      ? filePath
      : typeof command === "string"
        ? command
        : typeof pattern === "string"
          ? `/${pattern}/`
          : "";
  const clean = sanitizeText(raw);
  return clean.length > argSummaryLimit ? `${clean.slice(0, argSummaryLimit)}…` : clean;
}

// ---- Number formats ----

/** Whole numbers in the user's own number format (token counts). */
export function formatCount(value: number): string {
  return value.toLocaleString();
}

/** Milliseconds as seconds with one decimal. */
export function formatSeconds(ms: number): string {
  return (ms / 1000).toFixed(1);
}

/** A purchase amount: four decimals below one cent, else two. */
export function formatPaymentUsd(usd: number): string {
  return usd.toFixed(usd < 0.01 ? 4 : 2);
}

/** Satoshis: two decimals below one, else a whole number. */
export function formatSats(sats: number): string {
  return sats < 1 ? sats.toFixed(2) : String(Math.round(sats));
}

/** A run's cost so far, with four decimals. */
export function formatRunCost(usd: number): string {
  return usd.toFixed(4);
}

// ---- Row lines ----

export type RowTone = "normal" | "muted" | "dim" | "error" | "blue" | "violet" | "green" | "amber";

export interface RowLine {
  text: string;
  /** Shown after the text in muted colour. */
  suffix?: string;
  tone: RowTone;
  title?: string;
}

const paymentLabels: Record<string, string> = {
  paid: "Paid",
  refused: "Purchase refused",
  declined: "Purchase declined",
};

const payerLabels: Record<string, string> = {
  person: "you decided",
  judge: "the judge",
  dial: "your setting",
};

function fastKindLabel(kind: string): string {
  if (kind === "compact") return "shortened output";
  if (kind === "reflex") return "progress check";
  return kind;
}

function judgeAnswers(answers: Record<string, string>): string {
  return Object.entries(answers)
    .map(([key, value]) => `${key.replace("_", " ")} ${value}`)
    .join(", ");
}

/** The one-line row of an event, or null for kinds drawn otherwise or not at all. */
export function rowLine(event: RunEvent): RowLine | null {
  switch (event.type) {
    case "tool_call":
      return { text: `▸ ${event.name} ${toolArgSummary(event.args)}`, tone: "muted" };
    case "tool_result":
      return event.isError
        ? { text: `✗ ${event.name}: ${event.summary}`, tone: "error" }
        : { text: `✓ ${event.name}`, tone: "muted" };
    case "fragment_update":
      return { text: `✎ ${event.filePath}`, tone: "blue" };
    case "memory_recalled":
      return {
        text: `🧠 recalled${event.afterFailure ? " for the fix" : ""}: ${event.items.map((i) => i.title).join("; ")}`,
        tone: "violet",
        title: event.items.map((i) => `[${i.scope}/${i.kind}] ${i.title}`).join("\n"),
      };
    case "memory_saved":
      return {
        text: `🧠 remembered (${event.scope}): ${event.items.map((i) => `[${i.kind}] ${i.title}`).join("; ")}`,
        tone: "violet",
      };
    case "verification":
      return {
        text: `${event.pass ? "✓" : "✗"} ${event.kind} check ${event.attempt > 1 ? `(attempt ${event.attempt}) ` : ""}— ${event.summary}`,
        tone: event.pass ? "green" : "amber",
      };
    case "decision_made":
      return {
        text: `⚡ ${event.point === "approval_risk" ? "approval" : event.point}: ${event.summary}`,
        tone: event.applied ? "green" : "muted",
        title: `System One · ${event.provider} · ${event.confidenceSource ?? "?"} confidence`,
      };
    case "fast":
      return {
        text: `⚡ fast ${fastKindLabel(event.kind)}${
          event.ok
            ? ` · ${event.credits} Credits · ${formatSeconds(event.ms)}s`
            : ` not used: ${event.note || "failed"}`
        }`,
        tone: event.ok ? "blue" : "muted",
        title: event.note,
      };
    case "confidential":
      return event.ok
        ? {
            text: `🔒 confidential · ${event.host} · ${event.model}${
              typeof event.sats === "number" ? ` · ${formatSats(event.sats)} sats` : ""
            } · ${formatSeconds(event.ms)} s`,
            tone: "green",
            title:
              `The agent spoke to ${event.host} itself over TLS (certificate: ${event.certificate ?? "?"}); ` +
              `the node relayed without seeing the prompt or the answer. Verified: ${event.proofs.join(", ")}, ` +
              `and the node's signed receipt.`,
          }
        : {
            text: `🔒 confidential request failed · ${event.host}: ${event.note ?? ""}`,
            tone: "error",
            title: event.note,
          };
    case "payment":
      return {
        text: `${paymentLabels[event.outcome] ?? "Purchase failed"} · $${formatPaymentUsd(event.usd)} · ${event.host}`,
        suffix: ` · ${payerLabels[event.by] ?? "a limit"}: ${event.reason}`,
        tone: event.outcome === "paid" ? "green" : paymentLabels[event.outcome] ? "amber" : "error",
        title: event.judge
          ? `${event.need}\n\nJudged by ${event.judge.provider} (${event.judge.source} confidence): ${judgeAnswers(event.judge.answers)}`
          : event.need,
      };
    case "reverted":
      return { text: `↶ undone: ${event.files.join(", ")}`, tone: "amber" };
    case "guardrail":
      return event.kind === "permission_denied"
        ? { text: `⊘ denied: ${event.detail}`, tone: "muted" }
        : { text: `⚠ ${event.kind}: ${event.detail} → ${event.action}`, tone: "amber" };
    case "error":
      return { text: event.message, tone: "error" };
    case "session":
      return { text: `${event.engine} · ${event.model} · tools: ${event.tools.join(", ")}`, tone: "dim" };
    default:
      return null;
  }
}
