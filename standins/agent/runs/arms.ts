// Comparison arms: one run per arm, each working on its own copy of the project.
import { randomBytes } from "node:crypto";
import { cp, mkdir, readdir, rm } from "node:fs/promises";
import { basename, join } from "node:path";
import { conflict, notFound } from "../../lib/http.ts";
import { readJsonFile, writeJsonFile } from "../../lib/files.ts";
import { projectGit, type FileChange } from "../git.ts";
import type { ProjectFiles } from "../project-files.ts";
import { isTerminal, type RecordedChange } from "./records.ts";
import type { RunStore } from "./store.ts";
import { usageOf } from "./telemetry.ts";

export interface ArmRecord {
  id: string;
  projectId: string;
  label: string;
  engine: string;
  runId?: string;
  createdAt: number;
}

const SKIPPED = new Set([".git", "node_modules"]);

/** What each path ended as over a list of recorded changes. */
export function netChanges(changes: readonly RecordedChange[]): FileChange[] {
  const byPath = new Map<string, { before: string | null; after: string | null }>();
  for (const change of changes) {
    const known = byPath.get(change.path);
    byPath.set(change.path, { before: known ? known.before : change.before, after: change.after });
  }
  return [...byPath].map(([path, { before, after }]) => ({
    kind: before === null ? "added" : after === null ? "removed" : "changed",
    path,
  }));
}

export class ArmStore {
  private readonly arms = new Map<string, ArmRecord>();

  constructor(private readonly armsDir: string) {}

  async load(): Promise<void> {
    await mkdir(this.armsDir, { recursive: true });
    for (const id of await readdir(this.armsDir)) {
      const arm = await readJsonFile<ArmRecord>(join(this.armsDir, id, "arm.json"));
      if (arm) this.arms.set(arm.id, arm);
    }
  }

  workDir(armId: string): string {
    return join(this.armsDir, armId, "work");
  }

  async create(projectId: string, projectDir: string, label: string, engine: string): Promise<ArmRecord> {
    const arm: ArmRecord = {
      id: `arm-${randomBytes(6).toString("hex")}`,
      projectId,
      label,
      engine,
      createdAt: Date.now(),
    };
    await cp(projectDir, this.workDir(arm.id), {
      recursive: true,
      filter: (source) => !SKIPPED.has(basename(source)),
    });
    this.arms.set(arm.id, arm);
    await this.save(arm);
    return arm;
  }

  async attachRun(arm: ArmRecord, runId: string): Promise<void> {
    arm.runId = runId;
    await this.save(arm);
  }

  get(projectId: string, armId: string): ArmRecord {
    const arm = this.arms.get(armId);
    if (!arm || arm.projectId !== projectId) throw notFound(`arm not found: ${armId}`);
    return arm;
  }

  forProject(projectId: string): ArmRecord[] {
    return [...this.arms.values()]
      .filter((arm) => arm.projectId === projectId)
      .sort((a, b) => a.createdAt - b.createdAt);
  }

  async remove(arm: ArmRecord): Promise<void> {
    this.arms.delete(arm.id);
    await rm(join(this.armsDir, arm.id), { recursive: true, force: true });
  }

  /** The arm as the comparison view reads it. */
  describe(arm: ArmRecord, runs: RunStore) {
    const run = arm.runId ? runs.all().find((candidate) => candidate.id === arm.runId) : undefined;
    const checks = run?.events.filter((envelope) => envelope.event.type === "verification") ?? [];
    const lastCheck = checks[checks.length - 1]?.event;
    const shot = [...checks].reverse().find((envelope) => envelope.event.screenshot === true)?.event;
    return {
      id: arm.id,
      label: arm.label,
      ...(arm.engine !== "pi" ? { engine: arm.engine } : {}),
      ...(run ? { state: run.record.state, runId: run.id } : {}),
      costUsd: run ? usageOf(run.events).costUsd : 0,
      checks: lastCheck ? lastCheck.pass === true : null,
      changes: run ? netChanges(run.record.changes) : [],
      ...(shot ? { screenshot: shot.attempt as number } : {}),
    };
  }

  /**
   * Copies a finished arm's changed files into the project through the per-file lock that runs
   * and saves share, and records them as a version; saved edits no version holds are recorded first.
   */
  async adopt(
    arm: ArmRecord,
    runs: RunStore,
    files: ProjectFiles,
    projectDir: string,
  ): Promise<FileChange[]> {
    const run = arm.runId ? runs.get(arm.runId) : undefined;
    if (!run || !isTerminal(run.record.state)) throw conflict("This arm has not finished yet.");
    const changes = netChanges(run.record.changes);
    if (changes.length === 0) return changes;
    await projectGit.keepSavedEdits(projectDir, `adopting ${arm.label}`);
    for (const change of changes) {
      const bytes = await files.read(this.workDir(arm.id), change.path);
      if (bytes === null) await files.remove(projectDir, change.path);
      else await files.write(projectDir, change.path, bytes);
    }
    await projectGit.commit(projectDir, `Adopt the arm "${arm.label}"`, arm.engine);
    return changes;
  }

  private save(arm: ArmRecord): Promise<void> {
    return writeJsonFile(join(this.armsDir, arm.id, "arm.json"), arm);
  }
}
