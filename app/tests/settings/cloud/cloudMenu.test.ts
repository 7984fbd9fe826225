import { describe, expect, test } from "vitest";
import type { CloudState } from "../../../src/agent/cloud";
import { cloudMenuItems, placeLabel, type MenuFacts } from "../../../src/settings/cloud/cloudMenuItems";

const alone: MenuFacts = { signedIn: false, teamName: null, configured: [] };
const inTeam: MenuFacts = { signedIn: true, teamName: "Studio", configured: ["e2b", "server"] };
const labels = (cloud: CloudState | undefined, facts: MenuFacts) =>
  cloudMenuItems(cloud, facts).map((i) => i.label);

describe("the cloud menu", () => {
  test.each<[string, CloudState | undefined, MenuFacts, string[]]>([
    ["a local project, signed out, nothing stored: no move", undefined, alone, []],
    [
      "a local project in a team with stored clouds",
      undefined,
      inTeam,
      [
        "Move to Quillmoor cloud",
        "Move to Quillmoor cloud and share with Studio",
        "Move to E2B sandbox",
        "Move to Your own server",
      ],
    ],
    [
      "a running, shared hosted project",
      { provider: "quillmoor", state: "running", shared: true, hostVersion: "0.20.0" },
      inTeam,
      [
        "Update the cloud agent to 0.21.4",
        "Move back to this computer",
        "Stop sharing with the team",
        "Pause now (stops the cost; files are kept)",
      ],
    ],
    [
      "a gone sandbox offers the restore",
      { provider: "e2b", state: "gone" },
      alone,
      ["Move back to this computer", "Restore the copy from before the move"],
    ],
    [
      "a teammate's joined project: leave, no move back or update",
      { provider: "quillmoor", state: "paused", joined: true, hostVersion: "0.20.0" },
      inTeam,
      ["Remove from my list (it stays with the team)", "Wake now"],
    ],
    [
      "a joined project the user manages",
      { provider: "quillmoor", state: "unknown", joined: true, manages: true, hostVersion: "0.21.4" },
      alone,
      [
        "Update the cloud agent to 0.21.4",
        "Move back to this computer",
        "Remove from my list (it stays with the team)",
      ],
    ],
    [
      "an own server with a version: no update",
      { provider: "server", state: "running", hostVersion: "0.20.0" },
      alone,
      ["Move back to this computer", "Pause now (stops the cost; files are kept)"],
    ],
  ])("%s", (_case, cloud, facts, expected) => expect(labels(cloud, facts)).toEqual(expected));

  test.each<[CloudState | undefined, string]>([
    [undefined, "This computer"],
    [{ provider: "e2b", state: "paused" }, "Cloud · E2B sandbox · paused"],
    [{ provider: "server", state: "gone" }, "Cloud · Your own server · not found"],
    [{ provider: "quillmoor", state: "running" }, "Cloud · Quillmoor cloud"],
  ])("the button of %j reads %s", (cloud, label) => expect(placeLabel(cloud)).toBe(label));
});
