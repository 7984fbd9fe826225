// Texts of the conversation's one-line rows. Every text that comes from the agent is cleaned, and
// the names in a row (tools, files, hosts, models, titles) stay separate parts so that the row can
// draw each one isolated.
import type { RunEvent } from "../agent/runs";
import { named, partsText, sanitizeText, type TextPart } from "../ui/outsideText";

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
  /** The whole line as text. */
  text: string;
  /** The same line in parts, names apart. */
  parts: TextPart[];
  /** Shown after the text in muted colour. */
  suffix?: string;
  tone: RowTone;
  title?: string;
}

function clean(value: string | undefined): string {
  return sanitizeText(value ?? "");
}

/** Names joined by a separator, each a part of its own. */
function namedList(values: readonly (string | undefined)[], separator: string): TextPart[] {
  return values.flatMap((value, i) => (i === 0 ? [named(value)] : [separator, named(value)]));
}

type LineValue = string | undefined | TextPart[] | Exclude<TextPart, string>;

/** A row's line from a template: texts put in are cleaned, names (`named`) stay parts of their own. */
function line(literals: TemplateStringsArray, ...values: LineValue[]): Pick<RowLine, "text" | "parts"> {
  const parts: TextPart[] = [];
  const add = (part: TextPart) => {
    if (typeof part === "object" || part !== "") parts.push(part);
  };
  literals.forEach((literal, i) => {
    add(literal);
    if (i >= values.length) return;
    const value = values[i];
    if (Array.isArray(value)) value.forEach(add);
    else add(typeof value === "object" ? value : clean(value));
  });
  return { parts, text: partsText(parts) };
}

// Looked up by the agent's own texts, so a Map: `toString` is just an unknown outcome.
const paymentLabels = new Map([
  ["paid", "Paid"],
  ["refused", "Purchase refused"],
  ["declined", "Purchase declined"],
]);

const payerLabels = new Map([
  ["person", "you decided"],
  ["judge", "the judge"],
  ["dial", "your setting"],
]);

function fastKindLabel(kind: string | undefined): string | undefined {
  if (kind === "compact") return "shortened output";
  if (kind === "reflex") return "progress check";
  return kind;
}

function judgeAnswers(answers: readonly [string, string][]): string {
  return answers.map(([key, value]) => `${key.replace("_", " ")} ${value}`).join(", ");
}

/** A number the agent left out shows as "?". */
function known(value: number | undefined, format: (value: number) => string): string {
  return value === undefined ? "?" : format(value);
}

/** The one-line row of an event, or null for kinds drawn otherwise or not at all. */
export function rowLine(event: RunEvent): RowLine | null {
  switch (event.type) {
    case "tool_call":
      return { ...line`▸ ${named(event.name)} ${named(toolArgSummary(event.args))}`, tone: "muted" };
    case "tool_result":
      return event.isError
        ? { ...line`✗ ${named(event.name)}: ${event.summary}`, tone: "error" }
        : { ...line`✓ ${named(event.name)}`, tone: "muted" };
    case "fragment_update":
      return { ...line`✎ ${named(event.filePath)}`, tone: "blue" };
    case "memory_recalled": {
      const titles = namedList(
        event.items.map((item) => item.title),
        "; ",
      );
      return {
        ...line`🧠 recalled${event.afterFailure ? " for the fix" : ""}: ${titles}`,
        tone: "violet",
        title: event.items
          .map((item) => `[${clean(item.scope)}/${clean(item.kind)}] ${clean(item.title)}`)
          .join("\n"),
      };
    }
    case "memory_saved": {
      const items = event.items.flatMap((item, i): TextPart[] => [
        i === 0 ? "[" : "; [",
        clean(item.kind),
        "] ",
        named(item.title),
      ]);
      return { ...line`🧠 remembered (${event.scope}): ${items}`, tone: "violet" };
    }
    case "verification": {
      const attempt = event.attempt !== undefined && event.attempt > 1 ? `(attempt ${event.attempt}) ` : "";
      return {
        ...line`${event.pass ? "✓" : "✗"} ${event.kind} check ${attempt}— ${event.summary}`,
        tone: event.pass ? "green" : "amber",
      };
    }
    case "decision_made":
      return {
        ...line`⚡ ${event.point === "approval_risk" ? "approval" : event.point}: ${event.summary}`,
        tone: event.applied ? "green" : "muted",
        title: `System One · ${clean(event.provider)} · ${clean(event.confidenceSource ?? "?")} confidence`,
      };
    case "fast": {
      const outcome = event.ok
        ? ` · ${known(event.credits, String)} Credits · ${known(event.ms, formatSeconds)}s`
        : ` not used: ${event.note || "failed"}`;
      return {
        ...line`⚡ fast ${fastKindLabel(event.kind)}${outcome}`,
        tone: event.ok ? "blue" : "muted",
        title: event.note === undefined ? undefined : clean(event.note),
      };
    }
    case "confidential":
      return event.ok
        ? {
            ...line`🔒 confidential · ${named(event.host)} · ${named(event.model)}${
              event.sats !== undefined ? ` · ${formatSats(event.sats)} sats` : ""
            } · ${known(event.ms, formatSeconds)} s`,
            tone: "green",
            title:
              `The agent spoke to ${clean(event.host)} itself over TLS (certificate: ${clean(event.certificate ?? "?")}); ` +
              `the node relayed without seeing the prompt or the answer. Verified: ${event.proofs.map(clean).join(", ")}, ` +
              `and the node's signed receipt.`,
          }
        : {
            ...line`🔒 confidential request failed · ${named(event.host)}: ${event.note}`,
            tone: "error",
            title: event.note === undefined ? undefined : clean(event.note),
          };
    case "payment": {
      const label = paymentLabels.get(event.outcome ?? "");
      const judge = event.judge;
      return {
        ...line`${label ?? "Purchase failed"} · $${known(event.usd, formatPaymentUsd)} · ${named(event.host)}`,
        suffix: ` · ${payerLabels.get(event.by ?? "") ?? "a limit"}: ${clean(event.reason)}`,
        tone: event.outcome === "paid" ? "green" : label ? "amber" : "error",
        title: judge
          ? `${clean(event.need)}\n\nJudged by ${clean(judge.provider)} (${clean(judge.source)} confidence): ${clean(judgeAnswers(judge.answers))}`
          : clean(event.need),
      };
    }
    case "reverted":
      return { ...line`↶ undone: ${namedList(event.files, ", ")}`, tone: "amber" };
    case "guardrail":
      return event.kind === "permission_denied"
        ? { ...line`⊘ denied: ${event.detail}`, tone: "muted" }
        : { ...line`⚠ ${event.kind}: ${event.detail} → ${event.action}`, tone: "amber" };
    case "error":
      return { ...line`${event.message}`, tone: "error" };
    case "session":
      return {
        ...line`${named(event.engine)} · ${named(event.model)} · tools: ${namedList(event.tools, ", ")}`,
        tone: "dim",
      };
    default:
      return null;
  }
}
