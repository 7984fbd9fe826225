// The agent's USD runtime: a native helper kept running beside the agent, asked one JSON line at
// a time and answering one JSON line each, in order. Started on first use; when its folder or
// program is missing, every request fails with the reason and the status says why.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { access, constants } from "node:fs/promises";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { HttpError } from "../lib/http.ts";

export const USD_RUNTIME_PROGRAM = "usd-runtime";

export interface UsdRuntimeStatus {
  available: boolean;
  reason?: string;
}

interface Pending {
  resolve: (answer: unknown) => void;
  reject: (error: Error) => void;
}

interface RuntimeLine {
  id?: number;
  ok?: boolean;
  answer?: unknown;
  status?: number;
  message?: string;
}

export class UsdRuntime {
  private child: ChildProcessWithoutNullStreams | null = null;
  private readonly pending = new Map<number, Pending>();
  private nextId = 1;

  constructor(private readonly dir: string | undefined) {}

  private get program(): string | undefined {
    return this.dir ? join(this.dir, USD_RUNTIME_PROGRAM) : undefined;
  }

  async status(): Promise<UsdRuntimeStatus> {
    const program = this.program;
    if (!program) return { available: false, reason: "The USD runtime is not installed." };
    try {
      await access(program, constants.X_OK);
      return { available: true };
    } catch {
      return { available: false, reason: `The USD runtime is not installed (${program} is missing).` };
    }
  }

  /** Sends one request; answers the runtime's answer or fails with its status and message. */
  async request(op: string, fields: Record<string, unknown>): Promise<unknown> {
    const status = await this.status();
    if (!status.available) throw new HttpError(503, status.reason ?? "The USD runtime is not available.");
    const child = this.start();
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      child.stdin.write(`${JSON.stringify({ ...fields, id, op })}\n`);
    });
  }

  stop(): void {
    this.child?.kill();
    this.child = null;
  }

  private start(): ChildProcessWithoutNullStreams {
    if (this.child) return this.child;
    const child = spawn(this.program as string, [], { stdio: ["pipe", "pipe", "pipe"] });
    this.child = child;
    createInterface({ input: child.stdout }).on("line", (line) => this.settle(line));
    child.stderr.resume();
    const fail = (message: string) => {
      if (this.child === child) this.child = null;
      for (const [, waiting] of this.pending) waiting.reject(new HttpError(500, message));
      this.pending.clear();
    };
    child.on("error", (error) => fail(`The USD runtime could not start: ${error.message}`));
    child.on("exit", () => fail("The USD runtime stopped while answering."));
    child.stdin.on("error", () => {});
    return child;
  }

  private settle(line: string): void {
    let parsed: RuntimeLine;
    try {
      parsed = JSON.parse(line) as RuntimeLine;
    } catch {
      return;
    }
    const waiting = typeof parsed.id === "number" ? this.pending.get(parsed.id) : undefined;
    if (!waiting || parsed.id === undefined) return;
    this.pending.delete(parsed.id);
    if (parsed.ok) waiting.resolve(parsed.answer);
    else waiting.reject(new HttpError(parsed.status ?? 500, parsed.message ?? "The USD runtime failed."));
  }
}
