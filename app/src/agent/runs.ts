// Agent runs: the records that cross the boundary between the page and the agent (the run body,
// the streamed event envelope with its 24 kinds, run lists and answers), the run endpoints and
// their query keys. JSON bodies list their members in a fixed order and leave absent members out
// (never `null`).
import { agentConnection, agentHeaders, agentUrl } from "./connection";
import { escaped, ordered, send } from "./endpoint";
import { agentJson } from "./request";
import { readFeedbackAnswer, readRevertResult, readRun, readRunSummaries } from "./runReaders";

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

/**
 * A piece of what the model sees. Events are read member by member (see `readRunEvent`): every
 * member the agent may leave out or send with the wrong type is optional, and lists are always lists.
 */
export interface ContextPiece {
  id: string;
  source?: string;
  label?: string;
  tokens?: number;
  reason?: string;
  content?: string;
}

export interface FragmentUpdate {
  filePath?: string;
  code?: string;
  /** The file's text before the change; null when the change created it. */
  before?: string | null;
  binary?: boolean;
}

export type FeedbackRating = "up" | "down" | "none";

export const feedbackRatings: readonly FeedbackRating[] = ["up", "down", "none"];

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

export interface MemoryItem {
  scope?: string;
  kind?: string;
  title?: string;
}

export interface PaymentJudge {
  provider?: string;
  source?: string;
  /** The judge's answers in their order, as key and value. */
  answers: [string, string][];
}

export interface RunUsage {
  costUsd?: number;
  input?: number;
  cacheRead?: number;
  cacheWrite?: number;
}

export type RunEvent =
  | { type: "run_state"; state?: RunState }
  | { type: "context"; pieces: ContextPiece[]; promptHash?: string }
  | { type: "session"; engine?: string; model?: string; tools: string[] }
  | { type: "text"; text?: string }
  | { type: "text_delta" }
  | { type: "thinking_delta"; delta?: string }
  | { type: "tool_call"; name?: string; args: Record<string, unknown> }
  | { type: "tool_result"; name?: string; isError?: boolean; summary?: string }
  | { type: "approval_required"; toolCallId?: string; name?: string; risk?: string; preview?: string }
  | { type: "approval_resolved"; toolCallId?: string }
  | {
      type: "decision_made";
      toolCallId?: string;
      summary?: string;
      applied?: boolean;
      provider?: string;
      confidenceSource?: string;
      point?: string;
    }
  | { type: "fast"; kind?: string; ok?: boolean; credits?: number; ms?: number; note?: string }
  | {
      type: "confidential";
      ok?: boolean;
      host?: string;
      certificate?: string;
      proofs: string[];
      model?: string;
      sats?: number;
      ms?: number;
      note?: string;
    }
  | {
      type: "payment";
      outcome?: string;
      usd?: number;
      host?: string;
      by?: string;
      reason?: string;
      need?: string;
      judge?: PaymentJudge;
    }
  | { type: "reverted"; files: string[] }
  | ({ type: "fragment_update" } & FragmentUpdate)
  | { type: "memory_saved"; scope?: string; items: MemoryItem[] }
  | { type: "memory_recalled"; items: MemoryItem[]; afterFailure?: boolean }
  | { type: "usage"; usage: RunUsage }
  | { type: "guardrail"; kind?: string; detail?: string; action?: string }
  | {
      type: "verification";
      kind?: string;
      pass?: boolean;
      attempt?: number;
      summary?: string;
      screenshot?: boolean;
      baseline?: boolean;
    }
  | { type: "error"; message?: string }
  | { type: "completion"; status?: string; summary?: string }
  | { type: "feedback"; targetSeq?: number; rating?: FeedbackRating };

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
  /** Null when the agent's answer gave none. */
  state: RunState | null;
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
  /** The recorded `feedback` event; null when the answer's event could not be read. */
  event: RunEventEnvelope | null;
  payload: unknown;
}

// ---- Endpoints ----

export interface RunTelemetry {
  engine: string;
  model: string;
  template: string;
  host: string;
  durationMs: number;
  toolCalls: number;
  repairs: number;
  approvals: number;
  denials: number;
  buildFirstPass?: boolean;
  costUsd: number;
  inputTokens: number;
  outputTokens: number;
  fastEdits: number;
  codeSearches: number;
  compactions: number;
  [member: string]: unknown;
}

const approvalTimeoutMs = 15_000;

export const approvalTimeoutMessage = "The agent did not take the answer in time. Try again.";

/** The picture types a smoke shot may have; anything else (HTML, SVG) is never drawn. */
const smokeShotTypes = new Set(["image/png", "image/jpeg", "image/webp", "image/gif"]);

async function dataUrl(blob: Blob, type: string): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return `data:${type};base64,${btoa(binary)}`;
}

export const runEndpoints = {
  create: (request: RunRequest) =>
    agentJson<{ runId: string }>("/runs", send("POST", runRequestBody(request))),
  list: async (projectId?: string, arms = false): Promise<RunSummary[]> =>
    readRunSummaries(
      await agentJson(
        `/runs?${projectId !== undefined ? `projectId=${escaped(projectId)}&` : ""}${arms ? "arms=1" : ""}`,
      ),
    ),
  get: async (run: string): Promise<Run> => readRun(await agentJson(`/runs/${escaped(run)}`), run),
  /** Gives up after 15 seconds: an answer the agent does not take by then is asked for again. */
  approve: async (run: string, toolCallId: string, approved: boolean): Promise<void> => {
    const limit = new AbortController();
    const timer = setTimeout(() => limit.abort(), approvalTimeoutMs);
    try {
      await agentJson<void>(`/runs/${escaped(run)}/approve`, {
        ...send("POST", { toolCallId, approved }),
        signal: limit.signal,
      });
    } catch (error) {
      throw limit.signal.aborted ? new Error(approvalTimeoutMessage) : error;
    } finally {
      clearTimeout(timer);
    }
  },
  steer: (run: string, text: string) =>
    agentJson<void>(`/runs/${escaped(run)}/steer`, send("POST", { text })),
  resume: (run: string, options: RunOptions) =>
    agentJson<void>(`/runs/${escaped(run)}/resume`, send("POST", runOptionsBody(options))),
  cancel: (run: string) => agentJson<void>(`/runs/${escaped(run)}/cancel`, send("POST")),
  revert: async (run: string, afterSeq?: number, force = false): Promise<RevertResult> =>
    readRevertResult(await agentJson(`/runs/${escaped(run)}/revert`, send("POST", { afterSeq, force }))),
  acceptXrBaseline: (run: string, attempt: number | string) =>
    agentJson<{ updated: unknown[] }>(
      `/runs/${escaped(run)}/xr/${escaped(String(attempt))}/accept`,
      send("POST"),
    ),
  /** The smoke-test shot as a data URL, or null when the agent has none that is a picture. */
  smokeShot: async (run: string, attempt: number | string): Promise<string | null> => {
    const info = await agentConnection();
    const response = await fetch(agentUrl(info, `/runs/${escaped(run)}/smoke/${escaped(String(attempt))}`), {
      headers: agentHeaders(info),
    });
    if (!response.ok) return null;
    const type = (response.headers.get("content-type") ?? "").split(";")[0].trim().toLowerCase();
    if (!smokeShotTypes.has(type)) {
      await response.body?.cancel().catch(() => {});
      return null;
    }
    return dataUrl(await response.blob(), type);
  },
  telemetry: (run: string) => agentJson<RunTelemetry>(`/runs/${escaped(run)}/telemetry`),
  feedback: async (run: string, { targetSeq, ...rating }: RunFeedback): Promise<RunFeedbackAnswer> =>
    readFeedbackAnswer(
      await agentJson(
        `/runs/${escaped(run)}/feedback`,
        send("POST", runFeedbackBody(targetSeq, rating as RatingRecord)),
      ),
    ),
  /** The run's event stream; the token rides in the query because event streams cannot send headers. */
  eventsUrl: async (run: string, since = -1): Promise<string> => {
    const info = await agentConnection();
    return agentUrl(info, `/runs/${escaped(run)}/events?since=${since}&token=${escaped(info.token)}`);
  },
};

export const runKeys = {
  runs: (projectId: string) => ["runs", projectId] as const,
  run: (runId: string) => ["run", runId] as const,
  smokeShot: (runId: string, attempt: number) => ["smoke-shot", runId, attempt] as const,
};
