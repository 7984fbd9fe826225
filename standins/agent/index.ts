// Starts the agent stand-in in-process: `startAgent({ token })`.
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { closeServer, listenLoopback } from "../lib/http.ts";
import type { RunBody } from "./context.ts";
import { activeProjectsDir, type PlacesSettings } from "./places.ts";
import { createAgentService } from "./service.ts";
import { createAgentServer } from "./server.ts";
import { APP_ORIGIN, type AgentOptions } from "./options.ts";

export type { AgentOptions } from "./options.ts";

export interface RunningAgent {
  port: number;
  url: string;
  token: string;
  /** The default projects folder (the one given or made at start). */
  projectsDir: string;
  /** The folder this session keeps its projects in: the default one unless the user chose another. */
  activeProjectsDir: string;
  /** Cuts every open run event stream as a dropped connection would; the runs go on. Answers how many. */
  dropStreams(): number;
  /** Bodies of run starts and resumes in arrival order; never written to disk. */
  runBodies: RunBody[];
  /** The telemetry switch as the page last set it (on until then). */
  telemetryOn(): boolean;
  /** Error reports waiting for the page to take them; tests may add their own, malformed ones too. */
  errorReports: unknown[];
  /** Which plug-ins' secrets each run got, by run id: names only. */
  pluginRuns: ReadonlyMap<string, string[]>;
  /** Makes the hosted agent available or not. */
  setHostedAgentAvailable(available: boolean): void;
  close(): Promise<void>;
}

export async function startAgent(options: AgentOptions): Promise<RunningAgent> {
  if (!options.token) throw new Error("startAgent needs a token");
  // A projects folder made here is temporary: it goes when the agent closes.
  const ownsProjectsDir = !options.projectsDir;
  const projectsDir = options.projectsDir ?? (await mkdtemp(join(tmpdir(), "quillmoor-projects-")));
  const log = options.log ?? ((line: string) => console.log(line));
  const places: PlacesSettings = {
    defaultDir: projectsDir,
    configDir: options.configDir ?? `${projectsDir}.config`,
    envRoot: options.projectsRootFromEnv,
  };
  const activeDir = await activeProjectsDir(places);
  await mkdir(activeDir, { recursive: true });
  const service = await createAgentService({ ...options, projectsDir: activeDir, places, log });
  const server = createAgentServer({
    token: options.token,
    allowedOrigins: new Set(options.allowedOrigins ?? [APP_ORIGIN]),
    router: service.router,
    accessScope: (token) => service.accessScope(token),
    log,
  });
  const port = await listenLoopback(server, options.port ?? 0);
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    token: options.token,
    projectsDir,
    activeProjectsDir: activeDir,
    dropStreams: () => service.dropStreams(),
    runBodies: service.runBodies,
    telemetryOn: () => service.telemetryOn(),
    errorReports: service.errorReports,
    pluginRuns: service.pluginRuns,
    setHostedAgentAvailable: (available: boolean) => {
      service.hostedAgent.available = available;
    },
    async close() {
      await service.stop();
      await closeServer(server);
      if (ownsProjectsDir) {
        await rm(projectsDir, { recursive: true, force: true });
        await rm(places.configDir, { recursive: true, force: true });
      }
    },
  };
}
