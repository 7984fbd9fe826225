// The headset build button's texts and polling, from the agent's build state.
import type { BuildStatus } from "../../agent";

export const buildPollMs = 3000;

export const isBuildBusy = (status: BuildStatus | undefined): boolean =>
  status?.state === "building" || status?.state === "installing";

export const buildPoll = (status: BuildStatus | undefined): number | false =>
  isBuildBusy(status) ? buildPollMs : false;

export function buildButtonText(status: BuildStatus | undefined, androidExport: boolean): string {
  if (status?.state === "installing") return "Installing…";
  if (status?.state === "building") return "Building…";
  return androidExport ? "Build Android app" : "Build for headset";
}

export const exportTitle =
  "Save an Android app in Builds. Choose Phone AR or Quest in Unity’s Signal Garden target menu before building. Installation is managed in Unity.";
export const headsetBuildTitle =
  "Build the Android app and install it on the headset plugged in over USB (Quest, Meta VR Glasses, Android XR, XREAL). Without a headset, the app lands in Builds/.";
