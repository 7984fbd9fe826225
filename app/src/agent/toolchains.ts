// The native engines the agent found on this computer, read by type from the answer of
// `api.toolchains()` (whose query key is `previewKeys.toolchains`).
import { outside, withTexts } from "./outside";

export interface UnityEditor {
  version: string;
  modules: string[];
}

export interface UnrealCpp {
  ready: boolean;
  found?: string;
  needs?: string;
  /** "app-store", another value for the Windows installer, absent when nothing can be installed. */
  install?: string;
}

export interface ToolchainReport {
  unity: { cli: boolean; cliVersion?: string; editors: UnityEditor[] };
  xcode?: { version?: string; visionOS: string[] };
  unreal: { editors: { version: string }[]; cpp?: UnrealCpp };
  cppInstall: { state: string; message?: string };
}

/** The report read by type; without a `unity` record the answer is not a report at all. */
export function readToolchainReport(raw: unknown): ToolchainReport | null {
  const report = outside(raw);
  const unity = report.record("unity");
  if (!unity.isRecord) return null;
  const unreal = report.record("unreal");
  const cpp = unreal.record("cpp");
  const xcode = report.record("xcode");
  const cppInstall = report.record("cppInstall");
  return {
    unity: withTexts(
      {
        cli: unity.boolean("cli") === true,
        editors: unity.list("editors", (item) => {
          const editor = outside(item);
          const version = editor.text("version");
          return version === undefined ? undefined : { version, modules: editor.texts("modules") };
        }),
      },
      unity,
      ["cliVersion"],
    ),
    ...(xcode.isRecord
      ? { xcode: withTexts({ visionOS: xcode.texts("visionOS") }, xcode, ["version"]) }
      : {}),
    unreal: {
      editors: unreal.list("editors", (item) => {
        const version = outside(item).text("version");
        return version === undefined ? undefined : { version };
      }),
      ...(cpp.isRecord
        ? { cpp: withTexts({ ready: cpp.boolean("ready") === true }, cpp, ["found", "needs", "install"]) }
        : {}),
    },
    cppInstall: withTexts({ state: cppInstall.text("state") ?? "" }, cppInstall, ["message"]),
  };
}
