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
  /** Certificates (PEM) trusted besides the system's when a plug-in manifest is fetched over https. */
  pluginCa?: string;
  /** The home folder whose `.quillmoor/memory` holds the user's memory; default a folder in the agent's own. */
  homeDir?: string;
  /** Where log lines go; default standard output. */
  log?: (line: string) => void;
}

export const APP_ORIGIN = "quillmoor-app://localhost";
