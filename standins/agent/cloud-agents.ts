// Projects moved to cloud agents. The stand-in runs nothing remote: a move walks its steps for a
// set time, keeps the local copy for a restore and marks the project's record; the state of each
// cloud comes from the test control path.
import { cp, mkdir, rm } from "node:fs/promises";
import { join } from "node:path";
import { badRequest, conflict, HttpError, notFound } from "../lib/http.ts";
import type { ProjectStore } from "./projects.ts";

export const APP_VERSION = "0.21.4";

export interface CloudRecord {
  provider: string;
  state: string;
  shared: boolean;
  joined?: boolean;
  manages?: boolean;
  hostVersion?: string;
}

export interface TeamEntry {
  ref: string;
  name: string;
  state: string;
}

const MOVE_STEPS = [
  "Checking the credentials",
  "Starting the cloud agent",
  "Copying the project",
  "Starting the preview",
];
const STEP_MS = 600;
const LOOPBACK = /^http:\/\/(127\.0\.0\.1|localhost|\[::1\])(:\d+)?(\/|$)/i;

type Credentials = Record<string, unknown>;

export interface CloudSettings {
  projects: ProjectStore;
  stateDir: string;
  hostedUrl?: string;
  delay: (ms: number) => number;
}

export class CloudAgents {
  /** The step text of each project's operation under way. */
  private readonly steps = new Map<string, string>();
  /** The team's shared projects that are not on this computer (test control path). */
  teamProjects: TeamEntry[] = [];

  constructor(private readonly settings: CloudSettings) {}

  private copyDir(id: string) {
    return join(this.settings.stateDir, "cloud-copies", id);
  }

  /** Each provider's credentials, checked as the real cloud would refuse them. */
  async check(provider: string, credentials: Credentials): Promise<void> {
    if (provider === "e2b") {
      if (typeof credentials.apiKey !== "string" || !/^e2b_[A-Za-z0-9]{16,}$/.test(credentials.apiKey))
        throw new HttpError(401, "E2B refused the API key.");
      return;
    }
    if (provider === "server") {
      const url = typeof credentials.url === "string" ? credentials.url : "";
      if (!/^https:\/\//i.test(url) && !LOOPBACK.test(url))
        throw badRequest("The agent address must be https, or a loopback address.");
      if (typeof credentials.token !== "string" || !credentials.token)
        throw new HttpError(401, "The agent token is missing.");
      return;
    }
    if (provider === "quillmoor") {
      const token = typeof credentials.accessToken === "string" ? credentials.accessToken : "";
      const hosted = this.settings.hostedUrl;
      const accepted =
        token !== "" &&
        hosted !== undefined &&
        (await fetch(`${hosted}/api/profile`, { headers: { authorization: `Bearer ${token}` } })
          .then((answer) => answer.ok)
          .catch(() => false));
      if (!accepted) throw new HttpError(401, "Sign in to your Quillmoor account first.");
      return;
    }
    throw badRequest(`unknown cloud provider: ${provider}`);
  }

  info(id: string) {
    const cloud = this.settings.projects.get(id).cloud as CloudRecord | undefined;
    const step = this.steps.get(id);
    if (!cloud && step === undefined) return {};
    return { cloud: { ...cloud, ...(step === undefined ? {} : { step }) } };
  }

  private cloudOf(id: string): CloudRecord {
    const cloud = this.settings.projects.get(id).cloud as CloudRecord | undefined;
    if (!cloud) throw conflict("This project runs on this computer.");
    return cloud;
  }

  private async walk(id: string, steps: readonly string[]): Promise<void> {
    if (this.steps.has(id)) throw conflict("An operation is under way.");
    try {
      for (const step of steps) {
        this.steps.set(id, step);
        await new Promise((resolve) => setTimeout(resolve, this.settings.delay(STEP_MS)));
      }
    } finally {
      this.steps.delete(id);
    }
  }

  private setCloud(id: string, cloud: CloudRecord | undefined) {
    return this.settings.projects.update(id, (project) => {
      if (cloud) project.cloud = cloud;
      else delete project.cloud;
    });
  }

  async moveUp(id: string, provider: string, credentials: Credentials, share: boolean): Promise<void> {
    const project = this.settings.projects.get(id);
    if (project.cloud) throw conflict("This project already runs in the cloud.");
    await this.check(provider, credentials);
    await this.walk(id, MOVE_STEPS);
    await rm(this.copyDir(id), { recursive: true, force: true });
    await mkdir(join(this.settings.stateDir, "cloud-copies"), { recursive: true });
    await cp(this.settings.projects.dir(id), this.copyDir(id), { recursive: true });
    await this.setCloud(id, {
      provider,
      state: "running",
      shared: share && provider === "quillmoor",
      hostVersion: APP_VERSION,
    });
  }

  async status(id: string, credentials: Credentials) {
    const cloud = this.cloudOf(id);
    await this.check(cloud.provider, credentials);
    return { cloud };
  }

  /** Changes the state of a cloud project (control path: "gone", "unknown", an old host version). */
  async control(id: string, change: { state?: string; hostVersion?: string; manages?: boolean }) {
    const cloud = this.cloudOf(id);
    await this.setCloud(id, { ...cloud, ...change });
  }

  async act(
    id: string,
    action: "pause" | "resume" | "update" | "share" | "back" | "restore",
    credentials: Credentials,
    share?: boolean,
  ): Promise<void> {
    const cloud = this.cloudOf(id);
    await this.check(cloud.provider, credentials);
    const owner = !cloud.joined || cloud.manages === true;
    if (!owner && action !== "pause" && action !== "resume")
      throw new HttpError(403, "Only the team's owner can do that.");
    if ((cloud.state === "gone" || cloud.state === "unknown") && !["back", "restore"].includes(action))
      throw conflict("The cloud agent cannot be reached.");
    switch (action) {
      case "pause":
        return void (await this.setCloud(id, { ...cloud, state: "paused" }));
      case "resume":
        return void (await this.setCloud(id, { ...cloud, state: "running" }));
      case "update":
        await this.walk(id, ["Starting a cloud agent of this version", "Moving the project"]);
        return void (await this.setCloud(id, { ...cloud, hostVersion: APP_VERSION }));
      case "share":
        if (cloud.provider !== "quillmoor") throw badRequest("Only the Quillmoor cloud shares with a team.");
        return void (await this.setCloud(id, { ...cloud, shared: share === true }));
      case "back":
        if (cloud.state === "gone")
          throw conflict("The cloud agent no longer exists; restore the copy instead.");
        await this.walk(id, ["Copying the project back", "Stopping the cloud agent"]);
        return void (await this.setCloud(id, undefined));
      case "restore":
        await this.restore(id);
    }
  }

  private async restore(id: string): Promise<void> {
    const dir = this.settings.projects.dir(id);
    await rm(dir, { recursive: true, force: true }).catch(() => {});
    await cp(this.copyDir(id), dir, { recursive: true }).catch(() => {
      throw notFound("No copy of this project was kept on this computer.");
    });
    await this.setCloud(id, undefined);
  }

  async leave(id: string): Promise<void> {
    const cloud = this.cloudOf(id);
    if (!cloud.joined) throw conflict("Only a project joined from the team can be left.");
    await this.settings.projects.remove(id);
  }

  async team(credentials: Credentials) {
    await this.check("quillmoor", credentials);
    const joined = new Set(
      this.settings.projects
        .list()
        .filter((project) => (project.cloud as CloudRecord | undefined)?.joined)
        .map((project) => project.joinedRef),
    );
    return { projects: this.teamProjects.map((entry) => ({ ...entry, open: joined.has(entry.ref) })) };
  }

  async join(ref: string, credentials: Credentials) {
    await this.check("quillmoor", credentials);
    const entry = this.teamProjects.find((candidate) => candidate.ref === ref);
    if (!entry) throw notFound(`team project not found: ${ref}`);
    const open = this.settings.projects.list().find((project) => project.joinedRef === ref);
    if (open) return { projectId: open.id };
    const project = await this.settings.projects.create(
      entry.name,
      "team",
      `Join ${entry.name} from the team`,
    );
    await this.settings.projects.update(project.id, (record) => {
      record.joinedRef = ref;
      record.cloud = {
        provider: "quillmoor",
        state: entry.state,
        shared: true,
        joined: true,
        manages: false,
        hostVersion: APP_VERSION,
      };
    });
    return { projectId: project.id };
  }
}
