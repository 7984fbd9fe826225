// The run protocol's records as the agent stores and streams them.

export type RunEvent = { type: string } & Record<string, unknown>;

export interface RunEventEnvelope {
  runId: string;
  seq: number;
  ts: number;
  event: RunEvent;
}

export const TERMINAL_STATES = new Set(["completed", "failed", "cancelled"]);
export const isTerminal = (state: string) => TERMINAL_STATES.has(state);

/** One file change made by a run, kept so the change can be undone. */
export interface RecordedChange {
  seq: number;
  path: string;
  /** Base64 of the bytes before the change; null when the file was new. */
  before: string | null;
  /** Base64 of the bytes after the change; null when the change removed the file. */
  after: string | null;
}

/** A run as stored on disk beside the projects. */
export interface RunRecord {
  id: string;
  projectId: string;
  prompt: string;
  createdAt: number;
  state: string;
  engine: string;
  model: string;
  script: string;
  /** Index of the next script step to perform. */
  step: number;
  thinking?: string;
  armId?: string;
  finishedAt?: number;
  changes: RecordedChange[];
}

export interface RunSummary {
  id: string;
  prompt: string;
  createdAt: number;
  state: string;
}
