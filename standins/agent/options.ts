import type { AssetLibrarySettings } from "./asset-library/library.ts";
import type { AppleTool } from "./engine/phone.ts";
import type { ToolchainRecord } from "./engine/toolchains.ts";
import type { PublishingControls } from "./publishing.ts";
import type { SkillFailures } from "./skills.ts";

/** Settings of one agent stand-in. */
export interface AgentOptions {
  /** The bearer token every request must carry. */
  token: string;
  /** Folder holding the projects and the agent's own records; when absent, a temporary folder removed on close. */
  projectsDir?: string;
  /** Page origins allowed to call through CORS. Default: the app origin only. */
  allowedOrigins?: string[];
  /** Port to bind on 127.0.0.1; 0 (default) picks a free one. */
  port?: number;
  /** Run script speed: 1 is realistic, larger is faster (tests use 20 or more). */
  speed?: number;
  /** Folder of project templates (`<template id>/…`); built-in starters are used when absent. */
  templatesDir?: string;
  /** The maker's web API (the hosted stand-in's address); publishing records apps there when set. */
  hostedUrl?: string;
  /** Skill requests that fail on purpose; the caller may change the record while the agent runs. */
  skillFailures?: SkillFailures;
  /** Test settings that delay or fail publishing and forking; the caller may change the record while the agent runs. */
  publishing?: PublishingControls;
  /** Test setting: the preview start answers this many milliseconds late. */
  previewAnswerDelayMs?: number;
  /** The folder holding the USD runtime program; when absent, USD requests fail and the status says why. */
  usdRuntimeDir?: string;
  /** Certificates (PEM) trusted besides the system's when a plug-in manifest is fetched over https. */
  pluginCa?: string;
  /** The home folder whose `.quillmoor/memory` holds the user's memory; default a folder in the agent's own. */
  homeDir?: string;
  /** Test settings of the asset library: delay, failing calls, damaged downloads. */
  assetLibrary?: AssetLibrarySettings;
  /** The public key (PEM) that a team's spending rule must be signed with; default the web API stand-in's. */
  teamPolicyPublicKey?: string;
  /** Where the agent keeps its own configuration (the chosen projects folder); default beside the projects folder. */
  configDir?: string;
  /** A projects folder fixed for the session (QUILLMOOR_PROJECTS_ROOT); it cannot be changed then. */
  projectsRootFromEnv?: string;
  /** The adb server to use (the hardware stand-in's); without one the platform tools count as missing. */
  adbPort?: number;
  /** The computer's private-network addresses a share may listen on; default the loopback aliases 127.0.0.2–127.0.0.4. */
  shareAddresses?: string[];
  /** A headset talk session nobody exchanges with ends after this long; default 30 s. */
  talkIdleMs?: number;
  /** The platform's tool for iPhones (the hardware stand-in's); without it iPhones count as unsupported here. */
  appleTool?: AppleTool;
  /** The developer tools this computer reports; tests may change the record while the agent runs. */
  toolchains?: ToolchainRecord;
  /** While `headsetBuild` is set, a headset build waits for it before it writes the app: a test holds a build to see it run. */
  holds?: { headsetBuild?: Promise<void> };
  /** The first frame of a project takes this long (the engine opens and compiles the project); default 4 s. */
  captureFirstDelayMs?: number;
  /** The code host that stands for GitHub; default QUILLMOOR_CODEHOST_URL, else one the agent starts. */
  codehostUrl?: string;
  /** Where log lines go; default standard output. */
  log?: (line: string) => void;
}

export const APP_ORIGIN = "quillmoor-app://localhost";
