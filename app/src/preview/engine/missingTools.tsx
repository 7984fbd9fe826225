// What a native engine project still needs on this computer, from the agent's tool probe.
import type { ReactNode } from "react";
import type { ToolchainReport } from "../../agent";
import { ExternalLink } from "../../ui/ExternalLink";

export const unityDownloadUrl = "https://unity.com/download";
export const unityCliUrl = "https://unity.com/products/unity-cli";
export const unrealDownloadUrl = "https://www.unrealengine.com/download";

/** The missing tool's explanation, or none when the kind can run here. */
export function missing(kind: string, toolchains: ToolchainReport): ReactNode | null {
  if (kind === "visionos") {
    if (!toolchains.xcode)
      return "Xcode was not found on this Mac. Install it from the App Store and open it once; Quillmoor finds it by itself.";
    if (toolchains.xcode.visionOS.length === 0)
      return "Xcode has no visionOS simulator yet. In Xcode: Settings → Components, add the visionOS platform.";
    return null;
  }
  if (kind === "unreal") {
    if (toolchains.unreal.editors.some((editor) => editor.version.startsWith("5."))) return null;
    return (
      <>
        Unreal Engine 5 was not found on this computer.{" "}
        <ExternalLink address={unrealDownloadUrl}>Get it with the Epic Games Launcher</ExternalLink>;
        Quillmoor finds it by itself.
      </>
    );
  }
  if (toolchains.unity.editors.length === 0)
    return (
      <>
        No Unity Editor was found on this computer. Install Unity 6 with{" "}
        <ExternalLink address={unityDownloadUrl}>Unity Hub</ExternalLink> (with the Android module for
        headsets); Quillmoor finds it by itself.
      </>
    );
  if (!toolchains.unity.cli)
    return (
      <>
        The Unity CLI is not installed. It is what lets Quillmoor render frames and check the project;{" "}
        <ExternalLink address={unityCliUrl}>get the Unity CLI</ExternalLink>.
      </>
    );
  return null;
}
