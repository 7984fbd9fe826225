// What the cloud menu offers for a project, from its cloud record and who the user is.
import type { CloudState } from "../../agent/cloud";
import { appVersion } from "../../hosted/appVersion";
import { cloudProviderLabel, quillmoorCloud } from "./providers";

export type CloudAction = "moveUp" | "update" | "share" | "back" | "leave" | "pause" | "resume" | "restore";

export interface MenuItem {
  action: CloudAction;
  label: string;
  /** The cloud the action goes to (for a move up), else the project's. */
  provider: string;
  share?: boolean;
}

export interface MenuFacts {
  signedIn: boolean;
  teamName: string | null;
  configured: readonly string[];
}

export const restoreQuestion =
  "Put back the copy saved on this computer when the project was moved to the cloud? Work done in the cloud since then is not in it.";

/** The button's text for a project: where it runs and, in the cloud, how it is. */
export function placeLabel(cloud: CloudState | undefined): string {
  if (!cloud?.provider) return "This computer";
  const state = cloud.state === "paused" ? " · paused" : cloud.state === "gone" ? " · not found" : "";
  return `Cloud · ${cloudProviderLabel(cloud.provider)}${state}`;
}

export function cloudMenuItems(cloud: CloudState | undefined, facts: MenuFacts): MenuItem[] {
  if (!cloud?.provider) {
    const items: MenuItem[] = [];
    if (facts.signedIn) {
      items.push({ action: "moveUp", label: "Move to Quillmoor cloud", provider: quillmoorCloud });
      if (facts.teamName !== null)
        items.push({
          action: "moveUp",
          label: `Move to Quillmoor cloud and share with ${facts.teamName}`,
          provider: quillmoorCloud,
          share: true,
        });
    }
    for (const provider of facts.configured)
      items.push({ action: "moveUp", label: `Move to ${cloudProviderLabel(provider)}`, provider });
    return items;
  }
  const provider = cloud.provider;
  const owner = !cloud.joined || cloud.manages === true;
  const items: MenuItem[] = [];
  if (cloud.hostVersion !== undefined && provider !== "server" && owner)
    items.push({ action: "update", label: `Update the cloud agent to ${appVersion}`, provider });
  if (owner) items.push({ action: "back", label: "Move back to this computer", provider });
  if (cloud.joined)
    items.push({ action: "leave", label: "Remove from my list (it stays with the team)", provider });
  if (provider === quillmoorCloud && !cloud.joined && facts.teamName !== null)
    items.push({
      action: "share",
      label: cloud.shared ? "Stop sharing with the team" : `Share with ${facts.teamName}`,
      provider,
      share: !cloud.shared,
    });
  if (cloud.state === "running")
    items.push({ action: "pause", label: "Pause now (stops the cost; files are kept)", provider });
  if (cloud.state === "paused") items.push({ action: "resume", label: "Wake now", provider });
  if ((cloud.state === "gone" || cloud.state === "unknown") && !cloud.joined)
    items.push({ action: "restore", label: "Restore the copy from before the move", provider });
  return items;
}
