// Runs and their numbered events, kept on disk beside the projects and streamed to listeners.
import { appendFile, mkdir, readdir, readFile, rm } from "node:fs/promises";
import { join } from "node:path";
import { notFound } from "../../lib/http.ts";
import { readJsonFile, writeJsonFile } from "../../lib/files.ts";
import { isTerminal, type RunEvent, type RunEventEnvelope, type RunRecord } from "./records.ts";

export type EventListener = (envelope: RunEventEnvelope) => void;

export class StoredRun {
  readonly listeners = new Set<EventListener>();
  private writes: Promise<void> = Promise.resolve();

  constructor(
    readonly record: RunRecord,
    readonly events: RunEventEnvelope[],
    private readonly dir: string,
    /** Told of every event recorded and every save of the record. */
    private readonly changed: () => void = () => {},
  ) {}

  get id() {
    return this.record.id;
  }

  get lastSeq(): number {
    return this.events.length ? this.events[this.events.length - 1].seq : -1;
  }

  /**
   * Records an event with the next number, stores it and hands it to every listener.
   * A `run_state` event is the run's new state.
   */
  append(event: RunEvent): RunEventEnvelope {
    const envelope: RunEventEnvelope = { runId: this.id, seq: this.lastSeq + 1, ts: Date.now(), event };
    this.events.push(envelope);
    this.changed();
    this.queue(() => appendFile(join(this.dir, "events.jsonl"), JSON.stringify(envelope) + "\n"));
    if (event.type === "run_state" && typeof event.state === "string") {
      this.record.state = event.state;
      if (isTerminal(event.state)) this.record.finishedAt = envelope.ts;
      this.save();
    }
    for (const listener of this.listeners) listener(envelope);
    return envelope;
  }

  setState(state: string): void {
    this.append({ type: "run_state", state });
  }

  save(): void {
    this.changed();
    const snapshot = structuredClone(this.record);
    this.queue(() => writeJsonFile(join(this.dir, "run.json"), snapshot));
  }

  /** Resolves once everything recorded so far is on disk. */
  flushed(): Promise<void> {
    return this.writes;
  }

  private queue(write: () => Promise<void>): void {
    this.writes = this.writes.then(write).catch((error: unknown) => {
      console.error(`could not store run ${this.id}: ${String(error)}`);
    });
  }
}

export class RunStore {
  private readonly runs = new Map<string, StoredRun>();
  private changes = 0;
  private readonly changed = () => {
    this.changes++;
  };

  constructor(private readonly runsDir: string) {}

  /**
   * Grows with every run made or removed, every event recorded and every record saved: what was
   * worked out from the runs at one revision still holds while it stays the same.
   */
  get revision(): number {
    return this.changes;
  }

  /** Reads the stored runs; a run that was working when the agent stopped becomes `interrupted`. */
  async load(): Promise<void> {
    await mkdir(this.runsDir, { recursive: true });
    for (const id of await readdir(this.runsDir)) {
      const dir = join(this.runsDir, id);
      const record = await readJsonFile<RunRecord>(join(dir, "run.json"));
      if (!record) continue;
      const run = new StoredRun(record, await readEvents(dir), dir, this.changed);
      this.runs.set(record.id, run);
      if (!isTerminal(record.state) && record.state !== "interrupted") run.setState("interrupted");
    }
  }

  async create(record: RunRecord): Promise<StoredRun> {
    const dir = join(this.runsDir, record.id);
    await mkdir(dir, { recursive: true });
    await writeJsonFile(join(dir, "run.json"), record);
    const run = new StoredRun(record, [], dir, this.changed);
    this.runs.set(record.id, run);
    this.changed();
    return run;
  }

  get(id: string): StoredRun {
    const run = this.runs.get(id);
    if (!run) throw notFound(`run not found: ${id}`);
    return run;
  }

  all(): StoredRun[] {
    return [...this.runs.values()];
  }

  /** Forgets a run and removes its records. */
  async remove(id: string): Promise<void> {
    const run = this.get(id);
    await run.flushed();
    this.runs.delete(id);
    this.changed();
    await rm(join(this.runsDir, id), { recursive: true, force: true });
  }

  async flushed(): Promise<void> {
    await Promise.all(this.all().map((run) => run.flushed()));
  }
}

async function readEvents(dir: string): Promise<RunEventEnvelope[]> {
  let text: string;
  try {
    text = await readFile(join(dir, "events.jsonl"), "utf8");
  } catch {
    return [];
  }
  const events: RunEventEnvelope[] = [];
  for (const line of text.split("\n")) {
    if (line.trim() === "") continue;
    try {
      events.push(JSON.parse(line) as RunEventEnvelope);
    } catch {
      break; // a line cut short by a crash ends the log
    }
  }
  return events;
}
