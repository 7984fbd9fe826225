// Agent runs and comparison arms. The records that travel here belong to the run protocol.
import {
  fanoutRequestBody,
  runFeedbackBody,
  runOptionsBody,
  runRequestBody,
  type Arm,
  type FileChange,
  type FanoutAnswer,
  type FanoutRequest,
  type RatingRecord,
  type RevertResult,
  type Run,
  type RunFeedback,
  type RunFeedbackAnswer,
  type RunOptions,
  type RunRequest,
  type RunSummary,
} from "../../runs/records";
import { agentConnection, agentHeaders, agentUrl } from "./connection";
import { escaped, send } from "./endpoint";
import { agentJson } from "./request";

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

async function dataUrl(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return `data:${blob.type || "application/octet-stream"};base64,${btoa(binary)}`;
}

export const runEndpoints = {
  create: (request: RunRequest) =>
    agentJson<{ runId: string }>("/runs", send("POST", runRequestBody(request))),
  list: (projectId?: string, arms = false) =>
    agentJson<RunSummary[]>(
      `/runs?${projectId !== undefined ? `projectId=${escaped(projectId)}&` : ""}${arms ? "arms=1" : ""}`,
    ),
  get: (run: string) => agentJson<Run>(`/runs/${escaped(run)}`),
  approve: (run: string, toolCallId: string, approved: boolean) =>
    agentJson<void>(`/runs/${escaped(run)}/approve`, {
      ...send("POST", { toolCallId, approved }),
      signal: AbortSignal.timeout(approvalTimeoutMs),
    }),
  steer: (run: string, text: string) =>
    agentJson<void>(`/runs/${escaped(run)}/steer`, send("POST", { text })),
  resume: (run: string, options: RunOptions) =>
    agentJson<void>(`/runs/${escaped(run)}/resume`, send("POST", runOptionsBody(options))),
  cancel: (run: string) => agentJson<void>(`/runs/${escaped(run)}/cancel`, send("POST")),
  revert: (run: string, afterSeq?: number, force = false) =>
    agentJson<RevertResult>(`/runs/${escaped(run)}/revert`, send("POST", { afterSeq, force })),
  acceptXrBaseline: (run: string, attempt: number | string) =>
    agentJson<{ updated: unknown[] }>(
      `/runs/${escaped(run)}/xr/${escaped(String(attempt))}/accept`,
      send("POST"),
    ),
  /** The smoke-test shot as a data URL, or null when the agent has none. */
  smokeShot: async (run: string, attempt: number | string): Promise<string | null> => {
    const info = await agentConnection();
    const response = await fetch(agentUrl(info, `/runs/${escaped(run)}/smoke/${escaped(String(attempt))}`), {
      headers: agentHeaders(info),
    });
    if (!response.ok) return null;
    return dataUrl(await response.blob());
  },
  telemetry: (run: string) => agentJson<RunTelemetry>(`/runs/${escaped(run)}/telemetry`),
  feedback: (run: string, { targetSeq, ...rating }: RunFeedback) =>
    agentJson<RunFeedbackAnswer>(
      `/runs/${escaped(run)}/feedback`,
      send("POST", runFeedbackBody(targetSeq, rating as RatingRecord)),
    ),
  /** The run's event stream; the token rides in the query because event streams cannot send headers. */
  eventsUrl: async (run: string, since = -1): Promise<string> => {
    const info = await agentConnection();
    return agentUrl(info, `/runs/${escaped(run)}/events?since=${since}&token=${escaped(info.token)}`);
  },
};

export const armEndpoints = {
  fanout: (id: string, request: FanoutRequest) =>
    agentJson<FanoutAnswer>(`/projects/${escaped(id)}/fanout`, send("POST", fanoutRequestBody(request))),
  arms: (id: string) => agentJson<Arm[]>(`/projects/${escaped(id)}/arms`),
  adoptArm: (id: string, arm: string) =>
    agentJson<{ adopted: FileChange[] }>(`/projects/${escaped(id)}/arms/${escaped(arm)}/adopt`, send("POST")),
  discardArm: (id: string, arm: string) =>
    agentJson<void>(`/projects/${escaped(id)}/arms/${escaped(arm)}`, send("DELETE")),
};
