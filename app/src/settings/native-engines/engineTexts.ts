// How the native engines section names Unity's build modules and judges what it found.
import type { ToolchainReport, UnityEditor } from "../../agent";

const moduleLabels = new Map([
  ["android", "Android (Quest, Android XR)"],
  ["ios", "iOS"],
  ["visionos", "visionOS"],
  ["web", "Web"],
  ["mac", "macOS"],
  ["windows", "Windows"],
  ["linux", "Linux"],
]);

export function moduleList(modules: readonly string[]): string {
  if (modules.length === 0) return "no build modules";
  return modules.map((id) => moduleLabels.get(id) ?? id).join(", ");
}

/** Unity 6 builds for Quest only with its Android module. */
export const needsAndroidHint = (editor: UnityEditor): boolean =>
  editor.version.startsWith("6000.") && !editor.modules.includes("android");

export const unrealReady = (unreal: ToolchainReport["unreal"]): boolean =>
  unreal.editors.some((editor) => editor.version.startsWith("5."));

export function xcodeText(xcode: ToolchainReport["xcode"]): string {
  if (!xcode) return "not found (Macs only): what builds and runs the Apple Vision Pro template";
  const runtimes =
    xcode.visionOS.length > 0
      ? xcode.visionOS.join(", ")
      : "no simulator — add the visionOS platform in Xcode → Settings → Components";
  return `${xcode.version ?? "installed"}; visionOS: ${runtimes}`;
}

export function unrealText(unreal: ToolchainReport["unreal"]): string {
  if (unreal.editors.length === 0) return "not found: what builds the Unreal Engine XR template";
  return `${unreal.editors.map((editor) => editor.version).join(", ")} · builds the level of the Unreal Engine XR template from its script and takes its picture`;
}

export function cppText(cpp: NonNullable<ToolchainReport["unreal"]["cpp"]>): string {
  if (cpp.ready) return `${cpp.found ?? ""} · compiles a project's C++ before its level is built`;
  const found = cpp.found ? ` (found ${cpp.found})` : "";
  return `needed only by projects with C++: ${cpp.needs ?? ""}${found}`;
}

export const cppInstallLabel = (install: string): string =>
  install === "app-store" ? "Get Xcode from the App Store" : "Install Visual Studio with the C++ tools";
