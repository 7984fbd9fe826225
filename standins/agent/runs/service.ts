// Everything the agent does with runs: start, follow, answer, steer, resume, cancel, undo, rate.
import { randomBytes } from "node:crypto";
import type { ServerResponse } from "node:http";
import { badRequest, conflict, HttpError } from "../../lib/http.ts";
import { projectGit } from "../git.ts";
import type { ProjectFiles } from "../project-files.ts";
import type { ProjectStore } from "../projects.ts";
import { isTerminal, type RecordedChange, type RunRecord, type RunSummary } from "./records.ts";
import { ActiveRun, startRunner } from "./runner.ts";
import { scriptSteps, scriptTag, type ScriptName } from "./scripts.ts";
import type { RunStore, StoredRun } from "./store.ts";

export interface StartRequest {
  prompt: string;
  projectId: string;
  engine: string;
  model: string;
  thinking?: string;
  armId?: string;
  /** The GitHub token a linked project's new version is pushed with; kept in memory only. */
  githubToken?: string;
}

export interface RunServiceSettings {
  runs: RunStore;
  projects: ProjectStore;
  files: ProjectFiles;
  delay: (ms: number) => number;
  /** The folder a run works in: the project, or an arm's copy of it. */
  workspace(run: RunRecord): string;
  /** Queues an error report for the page to collect. */
  report(report: Record<string, unknown>): void;
  /** Called after a run recorded a new version, with the run's GitHub token. */
  versioned?(projectId: string, githubToken: string): Promise<unknown>;
}

export interface RevertResult {
  restored: string[];
  deleted: string[];
  unknown: string[];
  conflicts: string[];
}

export const NO_PENDING_APPROVAL = "no pending approval for toolCallId";

export class RunService {
  private readonly active = new Map<string, ActiveRun>();
  /** The user's words to each run, kept until the run answers them (also across an interruption). */
  private readonly steering = new Map<string, string[]>();
  /** Approval answers that the `hang-approval` script never answers, released when the run ends. */
  private readonly heldAnswers = new Map<string, Set<ServerResponse>>();
  /** GitHub tokens of working runs, by run id: never written to the run's record. */
  private readonly githubTokens = new Map<string, string>();

  constructor(private readonly settings: RunServiceSettings) {}

  /** The folder a run works in. */
  workspaceOf(run: RunRecord): string {
    return this.settings.workspace(run);
  }

  async start(request: StartRequest): Promise<StoredRun> {
    const tag = scriptTag(request.prompt);
    if (tag === "account") {
      throw badRequest(
        "The AI account for this run is not set up: add its API key in Settings → AI accounts.",
        "run_account_configuration",
      );
    }
    const record: RunRecord = {
      id: `run-${randomBytes(8).toString("hex")}`,
      projectId: request.projectId,
      prompt: request.prompt,
      createdAt: Date.now(),
      state: "queued",
      engine: request.engine,
      model: request.model,
      script: tag,
      step: 0,
      changes: [],
      ...(request.thinking ? { thinking: request.thinking } : {}),
      ...(request.armId ? { armId: request.armId } : {}),
    };
    const run = await this.settings.runs.create(record);
    if (request.githubToken) this.githubTokens.set(run.id, request.githubToken);
    this.run(run);
    return run;
  }

  list(projectId: string | undefined, arms: boolean): RunSummary[] {
    return this.settings.runs
      .all()
      .filter(
        (run) =>
          (projectId === undefined || run.record.projectId === projectId) && (arms || !run.record.armId),
      )
      .sort((a, b) => b.record.createdAt - a.record.createdAt)
      .map(({ record }) => ({
        id: record.id,
        prompt: record.prompt,
        createdAt: record.createdAt,
        state: record.state,
      }));
  }

  approve(runId: string, toolCallId: string, approved: boolean, res: ServerResponse): "answered" | "held" {
    const run = this.settings.runs.get(runId);
    const pending = this.active.get(runId)?.approval;
    if (!pending || pending.toolCallId !== toolCallId) throw conflict(NO_PENDING_APPROVAL);
    if (run.record.script === "hang-approval") {
      const held = this.heldAnswers.get(runId) ?? new Set();
      held.add(res);
      this.heldAnswers.set(runId, held);
      res.on("close", () => held.delete(res));
      return "held";
    }
    pending.answer(approved);
    return "answered";
  }

  /** How many approval answers a `hang-approval` run is holding. */
  heldAnswerCount(runId: string): number {
    return this.heldAnswers.get(runId)?.size ?? 0;
  }

  steer(runId: string, text: string): void {
    const run = this.settings.runs.get(runId);
    if (isTerminal(run.record.state)) throw conflict("run is not running");
    run.append({ type: "text", text: `**You:** ${text}` });
    this.steeringOf(runId).push(text);
  }

  resume(runId: string): void {
    const run = this.settings.runs.get(runId);
    if (isTerminal(run.record.state)) throw conflict("run has already finished");
    if (this.active.has(runId)) return;
    run.setState("running");
    this.run(run);
  }

  async cancel(runId: string): Promise<void> {
    const run = this.settings.runs.get(runId);
    if (isTerminal(run.record.state)) return;
    const active = this.active.get(runId);
    if (active) {
      active.stop("cancel");
      await active.done;
      if (isTerminal(run.record.state)) return; // it ended on its own meanwhile
    }
    await this.finish(run, "cancelled");
  }

  async revert(runId: string, afterSeq: number | undefined, force: boolean): Promise<RevertResult> {
    const run = this.settings.runs.get(runId);
    if (this.active.has(runId)) throw conflict("run is still working");
    const result: RevertResult = { restored: [], deleted: [], unknown: [], conflicts: [] };
    const undone = run.record.changes.filter((change) => afterSeq === undefined || change.seq > afterSeq);
    const byPath = new Map<string, RecordedChange[]>();
    for (const change of undone) byPath.set(change.path, [...(byPath.get(change.path) ?? []), change]);
    const root = this.settings.workspace(run.record);
    const reverted = new Set<RecordedChange>();
    for (const [path, changes] of byPath) {
      const first = changes[0];
      const last = changes[changes.length - 1];
      if (first.before === undefined || last.after === undefined) {
        result.unknown.push(path);
        continue;
      }
      const current = await this.settings.files.read(root, path);
      const expected = last.after === null ? null : Buffer.from(last.after, "base64");
      const untouched = current === null ? expected === null : expected !== null && current.equals(expected);
      if (!untouched && !force) {
        result.conflicts.push(path);
        continue;
      }
      if (first.before === null) {
        await this.settings.files.remove(root, path);
        result.deleted.push(path);
      } else {
        await this.settings.files.write(root, path, Buffer.from(first.before, "base64"));
        result.restored.push(path);
      }
      changes.forEach((change) => reverted.add(change));
    }
    if (reverted.size) {
      run.record.changes = run.record.changes.filter((change) => !reverted.has(change));
      run.append({ type: "reverted", files: [...result.restored, ...result.deleted] });
      run.save();
    }
    return result;
  }

  /** Stops every runner without touching the stored states: a restarted agent finds them interrupted. */
  async stop(): Promise<void> {
    for (const active of this.active.values()) active.stop("shutdown");
    await Promise.all([...this.active.values()].map((active) => active.done));
    this.releaseHeldAnswers();
    await this.settings.runs.flushed();
  }

  private run(run: StoredRun): void {
    const steps = scriptSteps(run.record.script as ScriptName);
    if (!steps) throw new HttpError(500, `unknown script ${run.record.script}`);
    const active = startRunner(run, steps, this.settings.workspace(run.record), this.steeringOf(run.id), {
      files: this.settings.files,
      delay: this.settings.delay,
      finish: (finished, state) => this.finish(finished, state),
    });
    this.active.set(run.id, active);
    active.done.finally(() => {
      if (this.active.get(run.id) === active) this.active.delete(run.id);
      this.releaseHeldAnswers(run.id);
    });
  }

  private steeringOf(runId: string): string[] {
    let words = this.steering.get(runId);
    if (!words) this.steering.set(runId, (words = []));
    return words;
  }

  /** Records the run's work as a project version, then announces the terminal state. */
  private async finish(run: StoredRun, state: "completed" | "failed" | "cancelled"): Promise<void> {
    const { record } = run;
    this.steering.delete(run.id);
    if (state === "failed") {
      const error = [...run.events].reverse().find((envelope) => envelope.event.type === "error");
      this.settings.report({
        surface: "agent",
        os: "linux",
        name: "RunFailed",
        message: String(error?.event.message ?? "run failed"),
      });
    }
    const githubToken = this.githubTokens.get(run.id);
    this.githubTokens.delete(run.id);
    if (!record.armId && record.changes.length > 0) {
      // The version holds the whole prompt; its first line is the title.
      const message = record.prompt.trim() || "Agent run";
      let recorded = false;
      try {
        const dir = this.settings.projects.dir(record.projectId);
        recorded = await projectGit.commit(dir, message, record.engine);
      } catch {
        // the project may have been deleted meanwhile
      }
      if (recorded && githubToken) {
        // A failed push is kept on the project's link as its problem.
        await this.settings.versioned?.(record.projectId, githubToken).catch(() => undefined);
      }
    }
    run.setState(state);
  }

  private releaseHeldAnswers(runId?: string): void {
    for (const [id, held] of this.heldAnswers) {
      if (runId !== undefined && id !== runId) continue;
      for (const res of held) {
        if (!res.headersSent) {
          res.writeHead(409, { "content-type": "application/json" });
          res.end(JSON.stringify({ error: NO_PENDING_APPROVAL }));
        }
      }
      this.heldAnswers.delete(id);
    }
  }
}
