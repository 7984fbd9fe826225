// The agent program: `agent --port 0`, configured by the launcher's environment.
import { homedir } from "node:os";
import { join } from "node:path";
import { portArgument, runProgram, watchParent } from "../lib/program.ts";
import { startAgent } from "./index.ts";
import { APP_ORIGIN } from "./options.ts";

function listSetting(value: string | undefined): string[] | undefined {
  const items = value
    ?.split(",")
    .map((item) => item.trim())
    .filter(Boolean);
  return items?.length ? items : undefined;
}

/**
 * The default projects folder: the one given, else the application's folder in the desktop's data
 * folder, so that the projects are there again at the next start.
 */
function projectsDirOf(env: NodeJS.ProcessEnv): string {
  if (env.QUILLMOOR_PROJECTS_DIR) return env.QUILLMOOR_PROJECTS_DIR;
  return join(env.XDG_DATA_HOME || join(homedir(), ".local", "share"), "com.quillmoor.desktop", "projects");
}

/**
 * Where the user's choice of projects folder is kept. Beside a given projects folder; without one, in
 * the user's config folder, where the next start (after "Save and restart") finds it again.
 */
function configDirOf(env: NodeJS.ProcessEnv): string | undefined {
  if (env.QUILLMOOR_AGENT_CONFIG_DIR) return env.QUILLMOOR_AGENT_CONFIG_DIR;
  if (env.QUILLMOOR_PROJECTS_DIR) return undefined;
  return join(env.XDG_CONFIG_HOME || join(homedir(), ".config"), "com.quillmoor.desktop", "agent");
}

/**
 * The home folder the agent installs the `quill` command into (`.local/bin`, on the user's PATH) and
 * keeps the user's memory in: the user's own, unless a projects folder is given (a test's agent keeps
 * them in its own folder).
 */
function homeDirOf(env: NodeJS.ProcessEnv): string | undefined {
  return env.QUILLMOOR_PROJECTS_DIR ? undefined : homedir();
}

runProgram(async () => {
  const env = process.env;
  const token = env.QUILLMOOR_SIDECAR_TOKEN;
  // The token stays out of this process's environment, so nothing started from here inherits it.
  delete env.QUILLMOOR_SIDECAR_TOKEN;
  if (!token) {
    console.error("QUILLMOOR_SIDECAR_TOKEN is not set");
    process.exit(2);
  }
  watchParent(env.QUILLMOOR_PARENT_PID);

  const agent = await startAgent({
    token,
    port: portArgument(process.argv.slice(2)),
    projectsDir: projectsDirOf(env),
    configDir: configDirOf(env),
    homeDir: homeDirOf(env),
    projectsRootFromEnv: env.QUILLMOOR_PROJECTS_ROOT || undefined,
    templatesDir: env.QUILLMOOR_TEMPLATES_DIR || undefined,
    hostedUrl: env.QUILLMOOR_HOSTED_URL || undefined,
    allowedOrigins: listSetting(env.QUILLMOOR_ALLOWED_ORIGINS) ?? [APP_ORIGIN],
    speed: env.QUILLMOOR_STANDIN_SPEED ? Number(env.QUILLMOOR_STANDIN_SPEED) : undefined,
    usdRuntimeDir: env.QUILLMOOR_USD_RUNTIME_DIR || undefined,
    previewAnswerDelayMs: env.QUILLMOOR_PREVIEW_DELAY_MS ? Number(env.QUILLMOOR_PREVIEW_DELAY_MS) : undefined,
    // The hardware stand-in's adb server (`make run` starts one); never a real adb server's port.
    adbPort: env.QUILLMOOR_ADB_PORT ? Number(env.QUILLMOOR_ADB_PORT) : undefined,
  });
  console.log(`projects folder: ${agent.projectsDir}`);
  console.log(`PORT=${agent.port}`);
  return agent;
});
