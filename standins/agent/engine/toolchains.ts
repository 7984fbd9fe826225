// The developer tools this computer has, as the agent's probe reports them. A setting here: tests
// hand in the record and change it while the agent runs.

export interface ToolchainRecord {
  unity?: { cli?: string; cliVersion?: string; editors?: { version: string }[] };
  unreal?: {
    editors?: { version: string }[];
    cpp?: { found?: boolean | string; ready?: boolean; install?: string };
  };
  xcode?: { version?: string; visionOS?: string[]; runtimes?: string[] };
  cppInstall?: { state?: string; message?: string };
}

export type EngineKind = "unity" | "visionos" | "unreal";

/** The engine a native template is made for; none for web and glasses templates. */
export function engineOf(template: string): EngineKind | undefined {
  const match = /^(unity|unreal|visionos)-/.exec(template);
  return match ? (match[1] as EngineKind) : undefined;
}

/** Why the engine cannot be used on this computer, or none. */
export function missingTool(kind: EngineKind, tools: ToolchainRecord): string | undefined {
  if (kind === "unity") {
    if (!tools.unity?.editors?.length) return "No Unity Editor was found on this computer.";
    if (!tools.unity.cli) return "The Unity CLI is not installed.";
    return undefined;
  }
  if (kind === "visionos") {
    if (!tools.xcode) return "Xcode was not found on this Mac.";
    if (!tools.xcode.visionOS?.length) return "Xcode has no visionOS simulator yet.";
    return undefined;
  }
  return tools.unreal?.editors?.some((editor) => editor.version.startsWith("5."))
    ? undefined
    : "Unreal Engine 5 was not found on this computer.";
}
