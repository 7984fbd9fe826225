// The projects folder: one folder per project, its record kept among the agent's own files.
import { mkdir, readdir, readFile, rm } from "node:fs/promises";
import { join } from "node:path";
import { badRequest, notFound } from "../lib/http.ts";
import { readJsonFile, writeJsonFile } from "../lib/files.ts";
import { projectGit } from "./git.ts";
import { isProjectId } from "./paths.ts";
import { applyTemplate } from "./templates.ts";

export type InstallState = "pending" | "running" | "done" | "failed";

export interface Project {
  id: string;
  name: string;
  template: string;
  createdAt: number;
  install: InstallState;
  installError?: string;
  published?: { url: string; visibility: string };
  github?: {
    owner: string;
    repo: string;
    url: string;
    private: boolean;
    /** ISO time of the last push. */
    pushedAt?: string;
    problem?: string;
  };
  /** Where the project runs when it was moved to a cloud agent. */
  cloud?: import("./cloud-agents.ts").CloudRecord;
  /** The team reference of a project joined from the team. */
  joinedRef?: string;
}

export interface ProjectStoreSettings {
  projectsDir: string;
  stateDir: string;
  templatesDir?: string;
  /** Milliseconds scaled by the stand-in's speed setting. */
  delay: (ms: number) => number;
}

export class ProjectStore {
  private readonly projects = new Map<string, Project>();
  private readonly installGeneration = new Map<string, number>();
  private readonly timers = new Set<NodeJS.Timeout>();
  private readonly steps = new Set<Promise<void>>();
  private stopped = false;
  /** Ids taken by creations still under way. */
  private readonly reserved = new Set<string>();

  constructor(private readonly settings: ProjectStoreSettings) {}

  private get recordsDir() {
    return join(this.settings.stateDir, "projects");
  }

  async load(): Promise<void> {
    await mkdir(this.recordsDir, { recursive: true });
    for (const name of await readdir(this.recordsDir)) {
      if (!name.endsWith(".json")) continue;
      const project = await readJsonFile<Project>(join(this.recordsDir, name));
      if (!project || !isProjectId(project.id)) continue;
      this.projects.set(project.id, project);
      // An install cut short by the last stop starts again.
      if (project.install === "pending" || project.install === "running") await this.reinstall(project.id);
    }
  }

  /** Stops the install steps and waits for any that is writing. */
  async stop(): Promise<void> {
    this.stopped = true;
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    await Promise.all(this.steps);
  }

  dir(id: string): string {
    return join(this.settings.projectsDir, this.get(id).id);
  }

  list(): Project[] {
    return [...this.projects.values()].sort((a, b) => b.createdAt - a.createdAt);
  }

  get(id: string): Project {
    const project = isProjectId(id) ? this.projects.get(id) : undefined;
    if (!project) throw notFound(`project not found: ${id}`);
    return project;
  }

  /**
   * Makes a project from the template, or with `fill` writing its first files instead; a failure
   * on the way leaves nothing behind.
   */
  async create(
    name: string,
    template: string,
    message?: string,
    fill?: (dir: string) => Promise<void>,
  ): Promise<Project> {
    const displayName = name.trim() || "Untitled";
    const id = this.freeId(displayName);
    const project: Project = { id, name: displayName, template, createdAt: Date.now(), install: "pending" };
    const dir = join(this.settings.projectsDir, id);
    this.reserved.add(id);
    try {
      await mkdir(dir, { recursive: true });
      await (fill ? fill(dir) : applyTemplate(dir, template, displayName, this.settings.templatesDir));
      await projectGit.init(dir);
      await projectGit.commit(dir, message ?? `Create ${displayName} from the ${template} template`);
    } catch (error) {
      await rm(dir, { recursive: true, force: true });
      throw error;
    } finally {
      this.reserved.delete(id);
    }
    this.projects.set(id, project);
    await this.save(project);
    this.scheduleInstall(id);
    return project;
  }

  async remove(id: string): Promise<void> {
    const project = this.get(id);
    this.projects.delete(project.id);
    this.installGeneration.delete(project.id);
    await rm(join(this.recordsDir, `${project.id}.json`), { force: true });
    await rm(join(this.settings.projectsDir, project.id), { recursive: true, force: true });
  }

  async update(id: string, change: (project: Project) => void): Promise<Project> {
    const project = this.get(id);
    change(project);
    await this.save(project);
    return project;
  }

  /** Starts the dependency install again from "pending". */
  async reinstall(id: string): Promise<void> {
    await this.update(id, (project) => {
      project.install = "pending";
      delete project.installError;
    });
    this.scheduleInstall(id);
  }

  private scheduleInstall(id: string): void {
    const generation = (this.installGeneration.get(id) ?? 0) + 1;
    this.installGeneration.set(id, generation);
    const current = () => this.installGeneration.get(id) === generation && this.projects.has(id);
    this.after(300, async () => {
      if (!current()) return;
      await this.update(id, (project) => (project.install = "running"));
      this.after(1500, async () => {
        if (!current()) return;
        const problem = await this.installProblem(id);
        await this.update(id, (project) => {
          project.install = problem ? "failed" : "done";
          if (problem) project.installError = problem;
        });
      });
    });
  }

  /** What a package install would stumble on: a package.json that does not parse. */
  private async installProblem(id: string): Promise<string | undefined> {
    let manifest: string;
    try {
      manifest = await readFile(join(this.settings.projectsDir, id, "package.json"), "utf8");
    } catch {
      return undefined; // nothing to install
    }
    try {
      JSON.parse(manifest);
      return undefined;
    } catch (error) {
      return `npm error code EJSONPARSE\nnpm error JSON.parse Invalid package.json: ${(error as Error).message}`;
    }
  }

  private after(ms: number, step: () => Promise<void>): void {
    if (this.stopped) return;
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      const running = step().catch(() => undefined);
      this.steps.add(running);
      void running.finally(() => this.steps.delete(running));
    }, this.settings.delay(ms));
    this.timers.add(timer);
  }

  private freeId(name: string): string {
    const base =
      name
        .toLowerCase()
        .normalize("NFKD")
        .replace(/[^a-z0-9]+/g, "-")
        .replace(/^-+|-+$/g, "")
        .slice(0, 34)
        .replace(/-+$/, "") || "project";
    if (!isProjectId(base)) throw badRequest(`cannot make a project id from ${name}`);
    let id = base;
    for (let n = 2; this.projects.has(id) || this.reserved.has(id); n++) id = `${base}-${n}`;
    return id;
  }

  private save(project: Project): Promise<void> {
    return writeJsonFile(join(this.recordsDir, `${project.id}.json`), project);
  }
}
