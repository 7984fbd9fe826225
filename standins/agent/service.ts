// Wires the agent's stores and endpoint groups together.
import { join } from "node:path";
import { Router } from "../lib/http.ts";
import type { AgentContext, RunBody } from "./context.ts";
import { AccessTokens, type TokenScope } from "./access-tokens.ts";
import { EngineCatalog } from "./engines.ts";
import type { PlacesSettings } from "./places.ts";
import { startCodeHost } from "../codehost/index.ts";
import { GitHubService } from "./github.ts";
import { HostedSignIn } from "./hosted-signin.ts";
import type { AgentOptions } from "./options.ts";
import { ProjectFiles } from "./project-files.ts";
import { PreviewServers } from "./previews.ts";
import { ProjectStore } from "./projects.ts";
import { HostedAgent, ProviderSignIns } from "./providers.ts";
import { Publisher } from "./publishing.ts";
import { SignInPages } from "./signin-pages.ts";
import { motionRoutes } from "./routes/motion.ts";
import { headsetRoutes } from "./routes/headset.ts";
import { headsetDesk } from "./headset/desk.ts";
import { headsetDeviceRoutes } from "./routes/headset-devices.ts";
import { buildRoutes } from "./routes/builds.ts";
import { editorRoutes } from "./routes/editor.ts";
import { engineFrameRoutes } from "./routes/engine-frames.ts";
import { phoneRoutes } from "./routes/phone.ts";
import { HeadsetBuilds } from "./engine/builds.ts";
import { PhoneRuns } from "./engine/phone.ts";
import type { ToolchainRecord } from "./engine/toolchains.ts";
import { filmRoutes } from "./routes/films.ts";
import { timelineExportRoutes } from "./routes/timeline-export.ts";
import { captureRoutes } from "./routes/captures.ts";
import { previewRoutes } from "./routes/preview.ts";
import { projectRoutes } from "./routes/projects.ts";
import { publishingRoutes } from "./routes/publishing.ts";
import { runRoutes } from "./routes/runs.ts";
import { assetRoutes } from "./routes/assets.ts";
import { assetLibraryRoutes } from "./routes/asset-library.ts";
import { AssetLibrary } from "./asset-library/library.ts";
import { controlRoutes } from "./routes/control.ts";
import { historyRoutes } from "./routes/history.ts";
import { settingsRoutes } from "./routes/settings.ts";
import { usageRoutes } from "./routes/usage.ts";
import { componentRoutes } from "./routes/components.ts";
import { toolchainRoutes } from "./routes/toolchains.ts";
import { skillRoutes } from "./routes/skills.ts";
import { voiceRoutes } from "./routes/voice.ts";
import { uiRoutes } from "./routes/ui.ts";
import { agentSettingsRoutes } from "./routes/agent-settings.ts";
import { memoryRoutes } from "./routes/memory.ts";
import { pluginRoutes } from "./routes/plugins.ts";
import { usdRoutes } from "./routes/usd.ts";
import { UsdRuntime } from "./usd-runtime.ts";
import { paymentRoutes } from "./routes/payments.ts";
import { cloudRoutes } from "./routes/cloud.ts";
import { SkillStore } from "./skills.ts";
import { ArmStore } from "./runs/arms.ts";
import { OpenStreams } from "./runs/event-stream.ts";
import { RunService } from "./runs/service.ts";
import { RunStore } from "./runs/store.ts";
import { Worlds } from "./worlds.ts";

export interface AgentService {
  router: Router;
  /** The scope of an access token, for the gate. */
  accessScope(token: string): Promise<TokenScope | undefined>;
  hostedAgent: HostedAgent;
  runBodies: RunBody[];
  /** The telemetry switch as the page last set it (on until then). */
  telemetryOn(): boolean;
  /** Error reports waiting for the page, as they will be handed over (malformed ones too). */
  errorReports: unknown[];
  /** Which plug-ins' secrets each run got, by run id: names only. */
  pluginRuns: ReadonlyMap<string, string[]>;
  /** Cuts every open run event stream (for tests of reconnection); answers how many. */
  dropStreams(): number;
  stop(): Promise<void>;
}

export async function createAgentService(
  options: AgentOptions & { projectsDir: string; places: PlacesSettings; log: (line: string) => void },
): Promise<AgentService> {
  const speed = options.speed && options.speed > 0 ? options.speed : 1;
  const delay = (ms: number) => ms / speed;
  // The agent's own records live beside the projects; a project id never starts with a dot.
  const stateDir = join(options.projectsDir, ".quillmoor-agent");
  const files = new ProjectFiles();
  const projects = new ProjectStore({
    projectsDir: options.projectsDir,
    stateDir,
    templatesDir: options.templatesDir,
    delay,
  });
  const runs = new RunStore(join(stateDir, "runs"));
  const arms = new ArmStore(join(stateDir, "arms"));
  await projects.load();
  await runs.load();
  await arms.load();

  const codehostUrl = options.codehostUrl ?? process.env.QUILLMOOR_CODEHOST_URL;
  const codeHost = codehostUrl
    ? { url: codehostUrl, close: async () => undefined }
    : await startCodeHost({ reposDir: join(stateDir, "codehost") });
  const errorReports: unknown[] = [];
  const signInPages = new SignInPages();
  await signInPages.start();
  const runService = new RunService({
    runs,
    projects,
    files,
    delay,
    workspace: (run) => (run.armId ? arms.workDir(run.armId) : projects.dir(run.projectId)),
    report: (report) => errorReports.push(report),
    versioned: (projectId, githubToken) => ctx.github.pushIfLinked(projectId, githubToken),
  });
  const ctx: AgentContext = {
    projects,
    files,
    runs,
    runService,
    arms,
    engines: new EngineCatalog(delay, signInPages),
    providers: new ProviderSignIns(signInPages),
    hostedSignIn: new HostedSignIn(),
    github: new GitHubService(codeHost.url, projects),
    worlds: new Worlds(files),
    skills: new SkillStore(options.skillFailures),
    previews: new PreviewServers(),
    publisher: new Publisher(files, options.hostedUrl, options.publishing),
    streams: new OpenStreams(),
    stateDir,
    errorReports,
    telemetryOn: true,
    hostedAgent: new HostedAgent(),
    runBodies: [],
    modelAsks: [],
    runStartHooks: [],
  };

  const router = new Router();
  projectRoutes(router, ctx);
  publishingRoutes(router, ctx);
  historyRoutes(router, ctx);
  assetRoutes(router, ctx);
  runRoutes(router, ctx);
  settingsRoutes(router, ctx);
  usageRoutes(router, ctx);
  componentRoutes(router, ctx, delay);
  const toolchainReport = toolchainRoutes(router, delay, options.toolchains as Record<string, unknown>);
  const toolchains = () => toolchainReport() as ToolchainRecord;
  controlRoutes(router, ctx);
  skillRoutes(router, ctx);
  uiRoutes(router, ctx);
  previewRoutes(router, ctx, options.previewAnswerDelayMs);
  voiceRoutes(router, { hostedUrl: options.hostedUrl });
  motionRoutes(router, ctx);
  const headset = await headsetRoutes(router, ctx);
  const accessTokens = new AccessTokens(stateDir);
  agentSettingsRoutes(router, ctx, {
    places: options.places,
    homeDir: options.homeDir,
    tokens: accessTokens,
  });
  filmRoutes(router, ctx);
  timelineExportRoutes(router, ctx);
  await pluginRoutes(router, ctx, options);
  memoryRoutes(router, ctx, options);
  captureRoutes(router, ctx);
  const usdRuntime = new UsdRuntime(options.usdRuntimeDir);
  usdRoutes(router, ctx, usdRuntime);
  assetLibraryRoutes(router, ctx, new AssetLibrary(options.assetLibrary));
  paymentRoutes(router, ctx, options);
  cloudRoutes(router, ctx, options);
  const headsets = headsetDesk(options);
  headsetDeviceRoutes(router, ctx, headsets, options.hostedUrl);
  const phones = new PhoneRuns(headsets.adb, headsets.addresses, options.appleTool, delay);
  phoneRoutes(router, ctx, phones);
  buildRoutes(router, ctx, new HeadsetBuilds(headsets.adb, delay, options.holds));
  editorRoutes(router, ctx, toolchains);
  engineFrameRoutes(router, ctx, {
    toolchains,
    firstDelayMs: options.captureFirstDelayMs ?? delay(4000),
    width: 1920,
    height: 1080,
  });

  return {
    router,
    accessScope: (token) => accessTokens.scopeOf(token),
    hostedAgent: ctx.hostedAgent,
    runBodies: ctx.runBodies,
    telemetryOn: () => ctx.telemetryOn,
    errorReports,
    pluginRuns: ctx.pluginRuns ?? new Map(),
    dropStreams: () => ctx.streams.dropAll(),
    async stop() {
      usdRuntime.stop();
      await phones.stopAll();
      await headsets.stop();
      await runService.stop();
      await projects.stop();
      await ctx.previews.stopAll();
      ctx.engines.stop();
      await signInPages.close();
      await codeHost.close();
      await headset.close();
      await ctx.hostedSignIn.close();
    },
  };
}
