// Glasses apps run on a phone: the agent builds the app, installs it on a phone plugged in by
// cable and serves its code from this computer over a share made for the run. States go
// "building", "installing", then "running" (or "failed"); Stop ends the share.
import { conflict } from "../../lib/http.ts";
import { isHeadsetModel, type AdbTools } from "../headset/adb.ts";
import { forwardRead } from "../share/forward.ts";
import { startShareServer, type ShareServer } from "../share/share-server.ts";
import { writeApk } from "./builds.ts";

/** The platform's tool for iPhones: the phones it sees, the teams that sign, the install. */
export interface AppleTool {
  iphones(): { id: string; name: string; ready: boolean; note?: string }[];
  teams(): { id: string; name: string }[];
  install(phoneId: string, teamId: string, codeUrl: string): Promise<void>;
}

export interface PhoneInfo {
  id: string;
  name: string;
  platform: "android" | "ios";
  ready: boolean;
  note?: string;
}

interface PhoneRun {
  state: string;
  serving: boolean;
  loaded: boolean;
  message: string;
  share?: ShareServer;
  generation: number;
}

export interface PhoneProject {
  id: string;
  dir: string;
  name: string;
  previewPort: () => Promise<number>;
}

export class PhoneRuns {
  private readonly runs = new Map<string, PhoneRun>();

  constructor(
    private readonly adb: AdbTools,
    private readonly addresses: readonly string[],
    private readonly apple: AppleTool | undefined,
    private readonly delay: (ms: number) => number,
  ) {}

  async phones(): Promise<PhoneInfo[]> {
    const android = (await this.adb.available())
      ? (await this.adb.devices().catch(() => []))
          .filter((row) => row.model && !isHeadsetModel(row.model))
          .map((row): PhoneInfo => ({
            id: row.serial,
            name: row.model!,
            platform: "android",
            ready: row.state === "device",
          }))
      : [];
    const iphones = (this.apple?.iphones() ?? []).map((phone): PhoneInfo => ({ ...phone, platform: "ios" }));
    return [...android, ...iphones];
  }

  async status(projectId: string) {
    const run = this.run(projectId);
    return {
      state: run.state,
      serving: run.serving,
      loaded: run.loaded,
      message: run.message,
      phones: await this.phones(),
      teams: this.apple?.teams() ?? [],
      // What this computer lacks to run on each kind of phone.
      ios: this.apple ? [] : ["Xcode"],
      android: (await this.adb.available()) ? [] : ["Android platform tools (adb)"],
    };
  }

  async start(project: PhoneProject, phoneId: string | undefined, teamId: string | undefined): Promise<void> {
    const run = this.run(project.id);
    if (!["idle", "running", "failed"].includes(run.state)) throw conflict("The app is already being built.");
    const ready = (await this.phones()).filter((phone) => phone.ready);
    const phone = phoneId === undefined ? ready[0] : ready.find((candidate) => candidate.id === phoneId);
    if (!phone) throw conflict("That phone is not connected or not unlocked.");
    const team = phone.platform === "ios" ? this.team(teamId) : undefined;
    await this.end(run);
    const generation = run.generation + 1;
    Object.assign(run, {
      state: "building",
      serving: false,
      loaded: false,
      message: "Building the app…",
      generation,
    });
    void this.deliver(project, phone, team, run, generation).catch(async (error: unknown) => {
      if (run.generation !== generation) return;
      await this.end(run);
      Object.assign(run, {
        state: "failed",
        message: error instanceof Error ? error.message : String(error),
      });
    });
  }

  private team(teamId: string | undefined): string {
    const teams = this.apple?.teams() ?? [];
    const team = teamId === undefined ? teams[0] : teams.find((candidate) => candidate.id === teamId);
    if (!team) throw conflict("Sign in to Xcode with an Apple developer team first.");
    return team.id;
  }

  private async deliver(
    project: PhoneProject,
    phone: PhoneInfo,
    team: string | undefined,
    run: PhoneRun,
    generation: number,
  ) {
    const current = () => run.generation === generation;
    await new Promise((resolve) => setTimeout(resolve, this.delay(1500)));
    const apk = await writeApk(project.dir, project.name);
    if (!current()) return;
    Object.assign(run, { state: "installing", message: `Installing on ${phone.name}…` });
    const previewPort = await project.previewPort();
    // Something listens beyond loopback only from here on, until Stop.
    const share = await startShareServer(this.addresses);
    if (!current()) return void (await share.close());
    run.share = share;
    const { urls } = share.add(
      (req, res, path) => {
        if (current() && run.serving && !run.loaded)
          Object.assign(run, { loaded: true, message: `Running on ${phone.name}.` });
        return forwardRead(req, res, previewPort, path);
      },
      { cookie: true },
    );
    Object.assign(run, { serving: true });
    if (phone.platform === "ios") {
      await this.apple!.install(phone.id, team!, urls[0]);
    } else {
      await this.adb.run(["-s", phone.id, "install", "-r", apk.file]);
      await this.adb.run([
        "-s",
        phone.id,
        "shell",
        "am",
        "start",
        "-n",
        "app.quillmoor.glasses/.Main",
        "-d",
        `'${urls[0]}'`,
      ]);
    }
    if (!current()) return;
    Object.assign(run, { state: "running" });
    if (!run.loaded) run.message = `Waiting for ${phone.name} to open the app.`;
  }

  async stop(projectId: string): Promise<void> {
    const run = this.run(projectId);
    run.generation += 1;
    await this.end(run);
    Object.assign(run, { state: "idle", serving: false, loaded: false, message: "" });
  }

  async stopAll(): Promise<void> {
    await Promise.all([...this.runs.keys()].map((id) => this.stop(id)));
  }

  private async end(run: PhoneRun): Promise<void> {
    const share = run.share;
    run.share = undefined;
    run.serving = false;
    await share?.close();
  }

  private run(projectId: string): PhoneRun {
    let run = this.runs.get(projectId);
    if (!run) {
      run = { state: "idle", serving: false, loaded: false, message: "", generation: 0 };
      this.runs.set(projectId, run);
    }
    return run;
  }
}
