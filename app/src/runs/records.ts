// The records that cross the boundary between the page and the agent for agent runs: the run body,
// the streamed event envelope with its 24 kinds, run lists, answers and comparison requests.
// JSON bodies list their members in a fixed order and leave absent members out (never `null`).

/** The provider member of a run body; only `modelId` is ever touched here, the rest passes on unread. */
export interface ResolvedProvider {
  provider: string;
  modelId?: string;
  [member: string]: unknown;
}

/** The fast judge's configuration; carried unread. */
export interface SystemOneConfig {
  mode: string;
  providers: unknown[];
}

export interface CodeSelection {
  path: string;
  fromLine: number;
  toLine: number;
  text: string;
}

export interface RunBudget {
  maxCostUsd?: number;
  maxTokens?: number;
}

export interface RunOptions {
  provider?: ResolvedProvider;
  plugins?: Record<string, Record<string, string>>;
  experiment?: { key: string; arm: string };
  variant?: unknown;
  prompts?: unknown;
  budget: RunBudget;
  thinking: string;
  systemOne: SystemOneConfig;
  fast?: { accessToken: string };
  spending?: Record<string, unknown>;
  worlds?: { accessToken: string };
  services?: string[];
  github?: { token: string };
}

export interface RunRequest extends RunOptions {
  prompt: string;
  projectId: string;
  engine: string;
  selection?: CodeSelection;
  voice?: true;
}

/** Copies the named members of `source` in the given order, leaving out those that are undefined. */
export function ordered<T extends object>(source: T, order: readonly (keyof T)[]): T {
  const out: Partial<T> = {};
  for (const key of order) if (source[key] !== undefined) out[key] = source[key];
  return out as T;
}

export const runOptionsOrder = [
  "provider",
  "plugins",
  "experiment",
  "variant",
  "prompts",
  "budget",
  "thinking",
  "systemOne",
  "fast",
  "spending",
  "worlds",
  "services",
  "github",
] as const satisfies readonly (keyof RunOptions)[];

/** The body of `POST /runs/{id}/resume`, and the option members of a run body. */
export function runOptionsBody(options: RunOptions): RunOptions {
  return ordered(options, runOptionsOrder);
}

export function runRequestBody(request: RunRequest): RunRequest {
  const body: RunRequest = { ...request, voice: request.voice === true ? true : undefined };
  return ordered(body, ["prompt", "projectId", "engine", "selection", ...runOptionsOrder, "voice"]);
}

// ---- Events ----

export type RunState = string;

export const terminalStates = ["completed", "failed", "cancelled"] as const;

export function isTerminalState(state: RunState | null | undefined): boolean {
  return state != null && (terminalStates as readonly string[]).includes(state);
}

/** A run is running when its state is known and not terminal. */
export function isRunningState(state: RunState | null | undefined): boolean {
  return state != null && !isTerminalState(state);
}

export interface ContextPiece {
  id: string;
  source: string;
  label: string;
  tokens?: number;
  reason: string;
  content?: string;
}

export interface FragmentUpdate {
  filePath: string;
  code: string;
  before?: string | null;
  binary?: boolean;
}

export type FeedbackRating = "up" | "down" | "none";

/** The 24 event kinds, in the order the stream listener subscribes to them. */
export const runEventKinds = [
  "run_state",
  "context",
  "session",
  "text",
  "text_delta",
  "thinking_delta",
  "tool_call",
  "tool_result",
  "approval_required",
  "approval_resolved",
  "decision_made",
  "fast",
  "confidential",
  "payment",
  "reverted",
  "fragment_update",
  "memory_saved",
  "memory_recalled",
  "usage",
  "guardrail",
  "verification",
  "error",
  "completion",
  "feedback",
] as const;

export type RunEventKind = (typeof runEventKinds)[number];

export type RunEvent =
  | { type: "run_state"; state: RunState }
  | { type: "context"; pieces: ContextPiece[]; promptHash?: string }
  | { type: "session"; engine: string; model: string; tools: string[] }
  | { type: "text"; text: string }
  | { type: "text_delta" }
  | { type: "thinking_delta"; delta: string }
  | { type: "tool_call"; name: string; args: Record<string, unknown> }
  | { type: "tool_result"; name: string; isError: boolean; summary: string }
  | { type: "approval_required"; toolCallId: string; name: string; risk: string; preview?: string }
  | { type: "approval_resolved"; toolCallId: string }
  | {
      type: "decision_made";
      toolCallId: string;
      summary: string;
      applied: boolean;
      provider: string;
      confidenceSource?: string;
      point: string;
    }
  | { type: "fast"; kind: string; ok: boolean; credits: number; ms: number; note?: string }
  | {
      type: "confidential";
      ok: boolean;
      host: string;
      certificate?: string;
      proofs: string[];
      model: string;
      sats?: number | null;
      ms: number;
      note?: string;
    }
  | {
      type: "payment";
      outcome: string;
      usd: number;
      host: string;
      by: string;
      reason: string;
      need: string;
      judge?: { provider: string; source: string; answers: Record<string, string> };
    }
  | { type: "reverted"; files: string[] }
  | ({ type: "fragment_update" } & FragmentUpdate)
  | { type: "memory_saved"; scope: string; items: { kind: string; title: string }[] }
  | {
      type: "memory_recalled";
      items: { scope: string; kind: string; title: string }[];
      afterFailure?: boolean;
    }
  | { type: "usage"; usage: { costUsd: number; input: number; cacheRead: number; cacheWrite: number } }
  | { type: "guardrail"; kind: string; detail: string; action: string }
  | {
      type: "verification";
      kind: string;
      pass: boolean;
      attempt: number;
      summary: string;
      screenshot?: boolean;
      baseline?: boolean;
    }
  | { type: "error"; message: string }
  | { type: "completion"; status: string; summary?: string }
  | { type: "feedback"; targetSeq: number; rating: FeedbackRating };

export type EventOf<K extends RunEventKind> = Extract<RunEvent, { type: K }>;

export interface RunEventEnvelope {
  runId: string;
  seq: number;
  ts: number;
  event: RunEvent;
}

/** The one envelope the page makes itself: a run that could not even be created. */
export function localErrorEnvelope(message: string, now = Date.now()): RunEventEnvelope {
  return { runId: "", seq: -1, ts: now, event: { type: "error", message } };
}

/** A `text` that begins this way echoes the user's own words into the conversation. */
export const userEchoPrefix = "**You:** ";

export function isUserEcho(text: string): boolean {
  return text.startsWith(userEchoPrefix);
}

// ---- Run lists and answers ----

export interface RunSummary {
  id: string;
  prompt: string;
  createdAt: number;
  state: RunState;
}

export interface Run {
  id: string;
  state: RunState;
  events: RunEventEnvelope[];
}

export interface PendingApproval {
  toolCallId: string;
  name: string;
  risk: string;
  preview?: string;
  estimate?: string;
}

export interface ApprovalAnswer {
  toolCallId: string;
  approved: boolean;
}

/** The agent's refusal of an answer for an approval that no longer waits. */
export const noPendingApprovalMessage = "no pending approval for toolCallId";

export interface RevertRequest {
  afterSeq?: number;
  force: boolean;
}

export interface RevertResult {
  restored: string[];
  deleted: string[];
  unknown: string[];
  conflicts: string[];
}

export const feedbackReasons = [
  { id: "wrong", label: "Wrong or broken result" },
  { id: "broke_app", label: "Broke the app" },
  { id: "ignored_request", label: "Didn't do what I asked" },
  { id: "too_slow", label: "Too slow" },
  { id: "too_expensive", label: "Too expensive" },
  { id: "unsafe", label: "Risky or unsafe action" },
  { id: "other", label: "Other" },
] as const;

export type FeedbackReason = (typeof feedbackReasons)[number]["id"];

export const feedbackCommentLimit = 2000;

export type RatingRecord =
  | { rating: FeedbackRating }
  | { rating: FeedbackRating; reasons: FeedbackReason[]; comment: string; shared: boolean };

export type RunFeedback = { targetSeq: number } & RatingRecord;

export function runFeedbackBody(targetSeq: number, record: RatingRecord): RunFeedback {
  const body = { targetSeq, ...record } as RunFeedback &
    Partial<{ reasons: unknown; comment: unknown; shared: unknown }>;
  return ordered(body, ["targetSeq", "rating", "reasons", "comment", "shared"]);
}

export interface RunFeedbackAnswer {
  event: RunEventEnvelope;
  payload: unknown;
}

// ---- Comparison arms ----

export interface FanoutArmRequest {
  label: string;
  engine: string;
  provider?: ResolvedProvider;
}

export interface FanoutRequest {
  prompt: string;
  arms: FanoutArmRequest[];
  budget: RunBudget;
  selection?: CodeSelection;
  systemOne: SystemOneConfig;
  fast?: { accessToken: string };
}

export function fanoutRequestBody(request: FanoutRequest): FanoutRequest {
  return ordered(
    { ...request, arms: request.arms.map((arm) => ordered(arm, ["label", "engine", "provider"])) },
    ["prompt", "arms", "budget", "selection", "systemOne", "fast"],
  );
}

export interface FanoutAnswer {
  arms: { label: string; runId?: string; error?: string }[];
}

export interface FileChange {
  kind: string;
  path: string;
}

export interface Arm {
  id: string;
  label: string;
  engine?: string;
  state?: RunState;
  costUsd: number;
  checks: boolean | null;
  changes: FileChange[];
  runId?: string;
  screenshot?: number;
}
