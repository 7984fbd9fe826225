// Performs a run's script step by step, with the waits, approvals, steering and cancellation of a live agent.
import type { ProjectFiles } from "../project-files.ts";
import type { RunEvent, RunEventEnvelope } from "./records.ts";
import type { StoredRun } from "./store.ts";

/** What a script step can do. */
export interface ScriptContext {
  readonly runId: string;
  readonly prompt: string;
  readonly engine: string;
  readonly model: string;
  /** The folder the run works in (the project, or a comparison arm's copy). */
  readonly workspace: string;
  /** The project files, for reads beyond `read` (listings); writes go through `write`. */
  readonly files: ProjectFiles;
  emit(event: RunEvent): RunEventEnvelope;
  /** Waits about `ms` milliseconds at realistic speed. */
  pause(ms: number): Promise<void>;
  /** A streamed answer: text deltas, then the whole text. */
  say(text: string): Promise<void>;
  read(path: string): Promise<string | null>;
  /** Writes a project file and announces it with a `fragment_update`. */
  write(path: string, data: string | Uint8Array, binary?: boolean): Promise<void>;
  /** Emits `approval_required` and waits for the user's answer. */
  approval(request: { toolCallId: string; name: string; risk: string; preview?: string }): Promise<boolean>;
  /** An id for a tool call that stays the same when the step runs again after a resume. */
  callId(tag: string): string;
  /** The run's events so far. */
  history(): readonly RunEventEnvelope[];
}

export type StepOutcome = void | "interrupt" | { end: "completed" | "failed" | "cancelled" };
export type Step = (ctx: ScriptContext) => Promise<StepOutcome>;

export interface PendingApproval {
  toolCallId: string;
  answer(approved: boolean): void;
}

class Stopped extends Error {}

/** The live side of one working run. */
export class ActiveRun {
  readonly abort = new AbortController();
  approval: PendingApproval | undefined;
  done: Promise<void> = Promise.resolve();

  stop(reason: "cancel" | "shutdown"): void {
    this.abort.abort(reason);
  }
}

export interface RunnerSettings {
  files: ProjectFiles;
  delay: (ms: number) => number;
  /** Ends the run in a terminal state (recording its work first). */
  finish(run: StoredRun, state: "completed" | "failed" | "cancelled"): Promise<void>;
}

/**
 * Starts performing `steps` from the run's next step. `steering` holds the user's words not yet
 * answered; the run answers them between steps.
 */
export function startRunner(
  run: StoredRun,
  steps: Step[],
  workspace: string,
  steering: string[],
  settings: RunnerSettings,
): ActiveRun {
  const active = new ActiveRun();
  const signal = active.abort.signal;

  const pause = (ms: number) =>
    new Promise<void>((resolve, reject) => {
      if (signal.aborted) return reject(new Stopped());
      const timer = setTimeout(() => {
        signal.removeEventListener("abort", onAbort);
        resolve();
      }, settings.delay(ms));
      const onAbort = () => {
        clearTimeout(timer);
        reject(new Stopped());
      };
      signal.addEventListener("abort", onAbort, { once: true });
    });

  const emit = (event: RunEvent) => {
    if (signal.aborted) throw new Stopped();
    return run.append(event);
  };

  const ctx: ScriptContext = {
    runId: run.id,
    prompt: run.record.prompt,
    engine: run.record.engine,
    model: run.record.model,
    emit,
    pause,
    workspace,
    files: settings.files,
    async say(text) {
      const words = text.split(/(?<=\s)/);
      const chunk = Math.max(1, Math.ceil(words.length / 4));
      for (let i = 0; i < words.length; i += chunk) {
        emit({ type: "text_delta", delta: words.slice(i, i + chunk).join("") });
        await pause(40);
      }
      emit({ type: "text", text });
    },
    async read(path) {
      const bytes = await settings.files.read(workspace, path);
      return bytes === null ? null : bytes.toString("utf8");
    },
    async write(path, data, binary = false) {
      if (signal.aborted) throw new Stopped();
      const { before } = await settings.files.write(workspace, path, data);
      const bytes = typeof data === "string" ? Buffer.from(data, "utf8") : Buffer.from(data);
      const update: RunEvent = binary
        ? { type: "fragment_update", filePath: path, code: "", binary: true }
        : {
            type: "fragment_update",
            filePath: path,
            code: bytes.toString("utf8"),
            before: before?.toString("utf8") ?? null,
          };
      const envelope = run.append(update);
      run.record.changes.push({
        seq: envelope.seq,
        path,
        before: before?.toString("base64") ?? null,
        after: bytes.toString("base64"),
      });
      run.save();
    },
    approval(request) {
      emit({ type: "approval_required", ...request });
      return new Promise<boolean>((resolve, reject) => {
        const onAbort = () => {
          active.approval = undefined;
          reject(new Stopped());
        };
        signal.addEventListener("abort", onAbort, { once: true });
        active.approval = {
          toolCallId: request.toolCallId,
          answer(approved) {
            signal.removeEventListener("abort", onAbort);
            active.approval = undefined;
            run.append({ type: "approval_resolved", toolCallId: request.toolCallId, approved });
            resolve(approved);
          },
        };
      });
    },
    callId: (tag) => `${run.id}-${tag}`,
    history: () => run.events,
  };

  active.done = (async () => {
    try {
      for (let index = run.record.step; index < steps.length; index++) {
        await answerSteering(ctx, steering);
        const outcome = await steps[index](ctx);
        run.record.step = index + 1;
        run.save();
        if (outcome === "interrupt") {
          run.setState("interrupted");
          return;
        }
        if (outcome && "end" in outcome) {
          await settings.finish(run, outcome.end);
          return;
        }
      }
      await settings.finish(run, "completed");
    } catch (error) {
      if (error instanceof Stopped || signal.aborted) return;
      run.append({ type: "error", message: error instanceof Error ? error.message : String(error) });
      run.append({ type: "completion", status: "failure", summary: "The run stopped on an internal error." });
      await settings.finish(run, "failed");
    }
  })();
  return active;
}

async function answerSteering(ctx: ScriptContext, steering: string[]): Promise<void> {
  while (steering.length) {
    const words = steering.shift()!;
    await ctx.pause(150);
    await ctx.say(`Understood — I'll take "${words}" into account from here.`);
  }
}
