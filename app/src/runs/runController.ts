// The run controller of one project page: opens the newest run, follows an open run's event
// stream, records every event once in `seq` order, keeps the approval that waits, starts and resumes
// runs, and passes the user's answers on. State lives here; React reads it through `useAgentRun`.
import { assetKeys } from "../agent/assets";
import { AgentApiError } from "../agent/errors";
import { fileKeys } from "../agent/files";
import {
  isTerminalState,
  localErrorEnvelope,
  noPendingApprovalMessage,
  runEventKinds,
  runKeys,
  type CodeSelection,
  type EventOf,
  type PendingApproval,
  type Run,
  type RunEventEnvelope,
  type RunRequest,
  type RunState,
  type RunSummary,
} from "../agent/runs";
import { parseRunEnvelope } from "../agent/runReaders";
import { analytics } from "../hosted/analytics";
import { errorReporter } from "../hosted/errorReporter";
import { telemetryClient } from "../hosted/telemetry";
import { acceptEnvelope, insertInOrder, isStaleFragment, seenRecord, type SeenRecord } from "./eventLog";
import type { PreparedRun } from "./runOptions";
import { messageOf } from "../ui/errorMessage";

export const openFailedMessage =
  "The conversation could not be opened. Retry when the connection is available.";
export const streamFailedMessage =
  "The conversation loaded, but its updates could not be opened. Retry to reconnect.";
export const resumeFailedMessage = "Could not confirm the run continued. Retry to check its status.";
export const historyFailedMessage =
  "Conversation history could not be loaded. Retry to check your previous work.";
export const startStreamFailedMessage =
  "The request started, but its updates could not be opened. Retry to reconnect.";
export const streamLostMessage = "The connection to the agent's updates was lost. Retry to reconnect.";
export const approvalFailedMessage = "Could not send the answer. Try again.";
export const notStartedMessage = "The run did not start.";

/** The part of an event stream the controller uses (the browser's `EventSource`). */
export interface RunEventStream {
  readonly readyState: number;
  addEventListener(type: string, listener: (message: MessageEvent) => void): void;
  onerror: ((event: Event) => void) | null;
  close(): void;
}

const streamClosed = 2;

export interface RunControllerDeps {
  projectId: string;
  runs: {
    create(request: RunRequest): Promise<{ runId: string }>;
    list(projectId: string): Promise<RunSummary[]>;
    get(runId: string): Promise<Run>;
    approve(runId: string, toolCallId: string, approved: boolean): Promise<void>;
    steer(runId: string, text: string): Promise<void>;
    resume(runId: string, options: PreparedRun["body"]): Promise<void>;
    cancel(runId: string): Promise<void>;
    telemetry(runId: string): Promise<unknown>;
    eventsUrl(runId: string, since: number): Promise<string>;
  };
  prepare(projectId: string): Promise<PreparedRun>;
  /** Marks a cached query stale; the promise settles once it was read again. */
  invalidate(key: readonly unknown[]): Promise<void>;
  openStream(url: string): RunEventStream;
  reporter?: Pick<typeof errorReporter, "report" | "runFailed" | "collect">;
  telemetry?: Pick<typeof telemetryClient, "flush">;
  usage?: Pick<typeof analytics, "runStarted" | "runFinished">;
}

export interface RunSnapshot {
  runId: string | null;
  state: RunState | null;
  events: RunEventEnvelope[];
  liveFrom: number;
  pending: PendingApproval | null;
  approving: boolean;
  approvalError: { toolCallId: string; message: string } | null;
  connectionError: { runId: string | null; message: string } | null;
  connecting: boolean;
}

export interface StartOptions {
  voice?: boolean;
}

const initialSnapshot: RunSnapshot = {
  runId: null,
  state: null,
  events: [],
  liveFrom: -1,
  pending: null,
  approving: false,
  approvalError: null,
  connectionError: null,
  connecting: false,
};

export function isAccountConfigurationError(error: unknown): boolean {
  return error instanceof AgentApiError && error.status === 400 && error.code === "run_account_configuration";
}

/** The approval an event asks for; none when it names no tool call to answer. */
function approvalOf(event: EventOf<"approval_required">): PendingApproval | null {
  if (event.toolCallId === undefined) return null;
  return {
    toolCallId: event.toolCallId,
    name: event.name ?? "",
    risk: event.risk ?? "",
    preview: event.preview,
  };
}

/** The approval with the newest estimate the fast judge gave for it, when it gave one. */
function withEstimate(pending: PendingApproval, events: readonly RunEventEnvelope[]): PendingApproval {
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i].event;
    if (
      event.type === "decision_made" &&
      event.toolCallId === pending.toolCallId &&
      event.summary !== undefined
    )
      return { ...pending, estimate: event.summary };
  }
  return pending;
}

/** The approval that still waits in an opened run, with the fast judge's estimate when it gave one. */
export function restoredApproval(events: readonly RunEventEnvelope[]): PendingApproval | null {
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i].event;
    if (event.type === "approval_resolved") return null;
    if (event.type === "approval_required") {
      const pending = approvalOf(event);
      return pending && withEstimate(pending, events);
    }
  }
  return null;
}

type QueuedAction = {
  run: (runId: string) => Promise<void>;
  resolve: () => void;
  reject: (e: unknown) => void;
};

export class RunController {
  private snapshot: RunSnapshot = initialSnapshot;
  private readonly listeners = new Set<() => void>();
  private generation = 0;
  private stream: RunEventStream | null = null;
  private seen: SeenRecord = seenRecord(null);
  /** Steering and cancelling asked for while a started run has no id yet. */
  private queued: QueuedAction[] = [];
  private readonly deps: RunControllerDeps;
  private log: RunEventEnvelope[] = [];
  private logChanged = false;
  /** Events were recorded that the listeners have not been told of. */
  private owed = false;
  /** The listeners will be told of the events recorded so far once the current script is done. */
  private tellQueued = false;
  /** The listeners were told of events during this frame: further ones wait for the next. */
  private frameTold = false;

  onFragment: (filePath: string, code: string) => void = () => {};
  beforeStart: (() => Promise<void>) | undefined;

  setCallbacks(
    onFragment: (filePath: string, code: string) => void,
    beforeStart?: () => Promise<void>,
  ): void {
    this.onFragment = onFragment;
    this.beforeStart = beforeStart;
  }

  constructor(deps: RunControllerDeps) {
    this.deps = deps;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /**
   * The events live in a list of their own that grows in place; the snapshot takes a copy of it only
   * when it is read after a change, and a change that touches nothing but the events tells the
   * listeners at most once a frame: at once when they were not told during this frame (a message
   * after a pause shows without waiting for the next one), else when the next frame starts. A long
   * run of streamed deltas therefore costs no copy per event.
   */
  getSnapshot = (): RunSnapshot => {
    if (this.logChanged) {
      this.logChanged = false;
      this.snapshot = { ...this.snapshot, events: this.log.slice() };
    }
    return this.snapshot;
  };

  private set(patch: Partial<RunSnapshot>): void {
    if (patch.events) {
      this.log = patch.events.slice();
      this.logChanged = false;
    }
    this.snapshot = { ...this.getSnapshot(), ...patch };
    this.notify();
  }

  private notify(): void {
    for (const listener of this.listeners) listener();
  }

  private notifySoon(): void {
    this.owed = true;
    if (this.frameTold || this.tellQueued) return;
    // Events that arrive together in one script are told together.
    this.tellQueued = true;
    queueMicrotask(() => {
      this.tellQueued = false;
      this.tellOwed();
    });
  }

  private tellOwed(): void {
    if (!this.owed) return;
    this.owed = false;
    this.notify();
    if (this.frameTold) return;
    this.frameTold = true;
    const nextFrame = () => {
      this.frameTold = false;
      this.tellOwed();
    };
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(nextFrame);
    else setTimeout(nextFrame, 16);
  }

  private get projectId(): string {
    return this.deps.projectId;
  }

  private get reporter() {
    return this.deps.reporter ?? errorReporter;
  }

  /** Loads the newest run; called when the page shows the controller (again). */
  attach(): void {
    void this.loadLatest(this.generation, false);
  }

  /** The page went away: later answers change nothing. */
  dispose(): void {
    this.generation++;
    this.closeStream();
    this.seen = seenRecord(null);
    this.rejectQueued();
  }

  private closeStream(): void {
    this.stream?.close();
    this.stream = null;
  }

  // ---- Recording ----

  record = (envelope: RunEventEnvelope): void => {
    if (!acceptEnvelope(this.seen, envelope)) return;
    const event = envelope.event;
    // A change that arrives after a newer one of the same file must not put old text back.
    const staleFragment = isStaleFragment(this.log, envelope);
    insertInOrder(this.log, envelope);
    this.logChanged = true;
    const patch: Partial<RunSnapshot> = {};
    let after: (() => void) | undefined;
    switch (event.type) {
      case "run_state": {
        const state = event.state;
        if (state === undefined) break;
        patch.state = state;
        if (isTerminalState(state)) {
          patch.pending = null;
          after = () => this.finished(envelope.runId, state);
        }
        break;
      }
      case "error":
        after = () => this.reporter.runFailed(event.message ?? "");
        break;
      case "approval_required": {
        const pending = approvalOf(event);
        if (!pending) break;
        patch.approvalError = null;
        // The fast judge may estimate the risk before the approval is announced.
        patch.pending = withEstimate(pending, this.log);
        break;
      }
      case "approval_resolved":
        if (this.snapshot.pending?.toolCallId === event.toolCallId) patch.pending = null;
        break;
      case "decision_made": {
        const pending = this.snapshot.pending;
        if (pending && pending.toolCallId === event.toolCallId && event.summary !== undefined)
          patch.pending = { ...pending, estimate: event.summary };
        break;
      }
      case "fragment_update": {
        const { filePath, code } = event;
        const apply = !event.binary && !staleFragment && filePath !== undefined && code !== undefined;
        after = () => {
          if (apply) this.onFragment(filePath, code);
          void this.deps.invalidate(assetKeys.assets(this.projectId));
          void this.deps.invalidate(fileKeys.files(this.projectId));
        };
        break;
      }
    }
    if (Object.keys(patch).length > 0) this.set(patch);
    else this.notifySoon();
    after?.();
  };

  private finished(runId: string, state: RunState): void {
    this.closeStream();
    void this.deps.invalidate(runKeys.runs(this.projectId));
    void (this.deps.telemetry ?? telemetryClient).flush().catch(() => {});
    void this.reporter.collect().catch(() => {});
    (this.deps.usage ?? analytics).runFinished(state, this.projectId, () => this.deps.runs.telemetry(runId));
  }

  // ---- The stream ----

  private async connectStream(runId: string, since: number, generation: number): Promise<void> {
    const url = await this.deps.runs.eventsUrl(runId, since);
    if (generation !== this.generation) return;
    this.closeStream();
    const stream = this.deps.openStream(url);
    this.stream = stream;
    for (const kind of runEventKinds) {
      stream.addEventListener(kind, (message) => {
        if (typeof message.data !== "string" || this.stream !== stream) return;
        // A line that is not an envelope is skipped; the stream goes on.
        const envelope = parseRunEnvelope(message.data);
        if (envelope) this.record(envelope);
      });
    }
    // The browser reconnects a dropped stream by itself; once it gives up, say so rather than
    // leaving a run that silently stopped moving.
    stream.onerror = () => {
      if (this.stream !== stream || stream.readyState !== streamClosed) return;
      this.stream = null;
      this.set({ connectionError: { runId, message: streamLostMessage } });
    };
  }

  // ---- Opening ----

  open = async (runId: string): Promise<void> => {
    const generation = ++this.generation;
    this.set({ approvalError: null, connectionError: null, connecting: true });
    let failure = openFailedMessage;
    try {
      const run = await this.deps.runs.get(runId);
      if (generation !== this.generation) return;
      this.closeStream();
      this.seen = seenRecord(run.id, run.events);
      const last = run.events[run.events.length - 1];
      const active = !isTerminalState(run.state);
      const interrupted = run.state === "interrupted";
      this.set({
        runId: run.id,
        state: run.state,
        events: run.events,
        liveFrom: last ? last.seq : -1,
        pending: active && !interrupted ? restoredApproval(run.events) : null,
      });
      failure = streamFailedMessage;
      if (active) await this.connectStream(run.id, last ? last.seq : -1, generation);
      if (interrupted && generation === this.generation) {
        failure = resumeFailedMessage;
        const prepared = await this.deps.prepare(this.projectId);
        if (generation === this.generation) await this.deps.runs.resume(run.id, prepared.body);
      }
    } catch (error) {
      if (generation !== this.generation) return;
      const account = isAccountConfigurationError(error);
      this.set({ connectionError: { runId, message: account ? messageOf(error) : failure } });
      if (!account) this.reporter.report(error, "run-open");
    } finally {
      if (generation === this.generation) this.set({ connecting: false });
    }
  };

  private async loadLatest(generation: number, refresh: boolean): Promise<void> {
    try {
      if (refresh) {
        await this.deps.invalidate(runKeys.runs(this.projectId));
        if (generation !== this.generation) return;
      }
      const runs = await this.deps.runs.list(this.projectId);
      if (generation !== this.generation) return;
      let newest: RunSummary | undefined;
      for (const run of runs) if (!newest || run.createdAt > newest.createdAt) newest = run;
      if (newest) await this.open(newest.id);
      else this.set({ connectionError: null });
    } catch (error) {
      if (generation !== this.generation) return;
      this.set({ connectionError: { runId: null, message: historyFailedMessage } });
      this.reporter.report(error, "run-history");
    }
  }

  reload = async (): Promise<void> => {
    const generation = ++this.generation;
    this.set({ connectionError: null, connecting: true });
    await this.loadLatest(generation, true);
    if (generation === this.generation) this.set({ connecting: false });
  };

  retryConnection = (): void => {
    const { connectionError, connecting } = this.snapshot;
    if (!connectionError || connecting) return;
    if (connectionError.runId === null) void this.reload();
    else void this.open(connectionError.runId);
  };

  // ---- Starting ----

  start = async (
    prompt: string,
    selection?: CodeSelection | null,
    options?: StartOptions,
  ): Promise<string | null> => {
    const generation = ++this.generation;
    this.set({ connecting: false, connectionError: null });
    this.rejectQueued();
    await this.beforeStart?.();
    if (generation !== this.generation) return null;

    this.closeStream();
    this.seen = seenRecord(null);
    this.set({ runId: null, events: [], pending: null, state: "queued", liveFrom: -1 });

    let created: string | null = null;
    try {
      const prepared = await this.deps.prepare(this.projectId);
      if (generation !== this.generation) return this.settleQueued(null);
      const { runId } = await this.deps.runs.create({
        prompt: prompt.trim(),
        projectId: this.projectId,
        engine: prepared.engine,
        selection: selection ?? undefined,
        ...prepared.body,
        voice: options?.voice ? true : undefined,
      });
      created = runId;
      try {
        (this.deps.usage ?? analytics).runStarted({
          engine: prepared.engine,
          template: prepared.template ?? "unknown",
          cloud: prepared.inCloud,
          services: prepared.services?.length ?? 0,
        });
      } catch {
        // Usage events never stop a run.
      }
      void this.deps.invalidate(runKeys.runs(this.projectId));
      if (generation !== this.generation) return this.settleQueued(runId);
      this.seen = seenRecord(runId);
      this.set({ runId });
      this.settleQueued(runId);
      await this.connectStream(runId, -1, generation);
      return runId;
    } catch (error) {
      if (generation !== this.generation) return this.settleQueued(created);
      this.settleQueued(created);
      if (created) {
        this.set({ connectionError: { runId: created, message: startStreamFailedMessage } });
        this.reporter.report(error, "run-events");
      } else {
        const message = messageOf(error);
        this.set({ state: "failed", events: [localErrorEnvelope(message)] });
        if (!isAccountConfigurationError(error)) this.reporter.runFailed(message);
      }
      return created;
    }
  };

  /** Sends what was asked while the run had no id, or refuses it when no run came. */
  private settleQueued(runId: string | null): string | null {
    const queued = this.queued;
    this.queued = [];
    for (const action of queued) {
      if (runId) action.run(runId).then(action.resolve, action.reject);
      else action.reject(new Error(notStartedMessage));
    }
    return runId;
  }

  private rejectQueued(): void {
    this.settleQueued(null);
  }

  /** A started run that has no id yet: what is asked now waits for the id. */
  private awaitingId(): boolean {
    return this.snapshot.runId === null && this.snapshot.state === "queued";
  }

  private whenRunExists(run: (runId: string) => Promise<void>): Promise<void> | undefined {
    const { runId } = this.snapshot;
    if (runId) return run(runId);
    if (!this.awaitingId()) return undefined;
    return new Promise((resolve, reject) => this.queued.push({ run, resolve, reject }));
  }

  // ---- Answers ----

  approve = async (approved: boolean): Promise<void> => {
    const { runId, pending, approving } = this.snapshot;
    if (!runId || !pending || approving) return;
    const generation = this.generation;
    const { toolCallId } = pending;
    this.set({ approving: true, approvalError: null });
    try {
      await this.deps.runs.approve(runId, toolCallId, approved);
      if (generation === this.generation) this.clearPending(toolCallId);
    } catch (error) {
      if (generation !== this.generation) return;
      if (
        error instanceof AgentApiError &&
        error.status === 409 &&
        error.message === noPendingApprovalMessage
      ) {
        this.clearPending(toolCallId);
      } else {
        const message = error instanceof Error && error.message ? error.message : approvalFailedMessage;
        this.set({ approvalError: { toolCallId, message } });
      }
    } finally {
      this.set({ approving: false });
    }
  };

  private clearPending(toolCallId: string): void {
    if (this.snapshot.pending?.toolCallId === toolCallId) this.set({ pending: null });
  }

  steer = (text: string): Promise<void> | undefined =>
    this.whenRunExists((runId) => this.deps.runs.steer(runId, text));

  cancel = (): Promise<void> | undefined => this.whenRunExists((runId) => this.deps.runs.cancel(runId));
}
