// What the agent's endpoint groups share: its stores, services and a few settings.
import type { EngineCatalog } from "./engines.ts";
import type { GitHubService } from "./github.ts";
import type { HostedSignIn } from "./hosted-signin.ts";
import type { ProjectFiles } from "./project-files.ts";
import type { PreviewServers } from "./previews.ts";
import type { ProjectStore } from "./projects.ts";
import type { HostedAgent, ProviderSignIns } from "./providers.ts";
import type { Publisher } from "./publishing.ts";
import type { ArmStore } from "./runs/arms.ts";
import type { OpenStreams } from "./runs/event-stream.ts";
import type { RunService } from "./runs/service.ts";
import type { RunStore } from "./runs/store.ts";
import type { SkillStore } from "./skills.ts";
import type { Worlds } from "./worlds.ts";

/** Everything the endpoint groups share. */
export interface AgentContext {
  projects: ProjectStore;
  files: ProjectFiles;
  runs: RunStore;
  runService: RunService;
  arms: ArmStore;
  engines: EngineCatalog;
  providers: ProviderSignIns;
  hostedSignIn: HostedSignIn;
  github: GitHubService;
  worlds: Worlds;
  skills: SkillStore;
  previews: PreviewServers;
  publisher: Publisher;
  streams: OpenStreams;
  stateDir: string;
  /** Error reports waiting for the page to take them. */
  errorReports: unknown[];
  telemetryOn: boolean;
  hostedAgent: HostedAgent;
  /** Bodies of run starts and resumes, kept in memory only: they carry keys. */
  runBodies: RunBody[];
  /** Every model list asked for, in order (tests check refreshes and nodes). */
  modelAsks: ModelAsk[];
  /** OpenRouter's list when a test made it longer or shorter. */
  routerModels?: unknown[];
  /** Called once a run has started, with its body (which may carry secrets: use, never keep). */
  runStartHooks: RunStartHook[];
  /** Which plug-ins' secrets each run got, by run id: names only. */
  pluginRuns?: ReadonlyMap<string, string[]>;
}

export type RunStartHook = (runId: string, body: Record<string, unknown>, projectId: string) => unknown;

export interface ModelAsk {
  provider: string;
  refresh: boolean;
  node: string | null;
}

export interface RunBody {
  path: string;
  body: Record<string, unknown>;
}
