import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MotionGlobalConfig } from "motion";
import type { ReactNode } from "react";
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import type { CloudState } from "../../../src/agent/cloud";

const who = vi.hoisted(() => ({ session: null as object | null, team: null as string | null }));
vi.mock("@tanstack/react-router", () => ({
  Link: ({ children, to, search }: { children?: ReactNode; to: string; search?: object }) => (
    <a data-to={to} data-search={search === undefined ? "none" : JSON.stringify(search)}>
      {children}
    </a>
  ),
}));
vi.mock("../../../src/hosted/useSession", () => ({ useSession: () => who.session }));
vi.mock("../../../src/hosted/queries", () => ({
  useTeam: () => ({ data: who.team === null ? undefined : { team: { name: who.team } } }),
}));
vi.mock("../../../src/settings/cloudCredentials", () => ({
  cloudCredentials: { configured: async () => ["e2b"], forProvider: async () => ({}) },
  cloudSettingsKeys: { configured: ["cloud-settings", "configured"] },
}));
vi.mock("../../../src/agent", () => ({
  api: { cloud: { status: () => new Promise(() => {}), info: () => new Promise(() => {}) } },
}));

const { CloudMenu } = await import("../../../src/settings/CloudMenu");

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
afterEach(cleanup);

async function openMenu(cloud: CloudState | undefined, waitFor: string): Promise<string[]> {
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <CloudMenu projectId="p1" cloud={cloud} onMoved={() => {}} />
    </QueryClientProvider>,
  );
  fireEvent.click(screen.getByTitle("Where this project's agent runs"));
  await screen.findByText(waitFor);
  const menu = screen.getByText(waitFor).parentElement!;
  return [...menu.children].map((child) => child.textContent ?? "");
}

const intro =
  "Move this project to the cloud: the agent, its commands and the preview run there and keep going when this computer sleeps. You can move it back at any time.";
const apiKeyNote =
  "In the cloud the agent needs an API key account. A ChatGPT or Claude subscription sign-in stays on this computer.";

describe("the cloud menu's texts stand in their order", () => {
  test("for a local project while signed out, with the sign-in link to the settings", async () => {
    who.session = null;
    who.team = null;
    expect(await openMenu(undefined, "Move to E2B sandbox")).toEqual([
      intro,
      "Cloud Agents need a Quillmoor account. Sign in",
      "Move to E2B sandbox",
      apiKeyNote,
    ]);
    const link = screen.getByText("Sign in");
    expect([link.dataset.to, link.dataset.search]).toEqual(["/settings", "none"]);
  });

  test("for a local project of a team member", async () => {
    who.session = {};
    who.team = "Studio";
    expect(await openMenu(undefined, "Move to E2B sandbox")).toEqual([
      intro,
      "Move to Quillmoor cloud",
      "Move to Quillmoor cloud and share with Studio",
      "Uses 1 Credit for every 10 minutes it runs.",
      "Move to E2B sandbox",
      apiKeyNote,
    ]);
  });

  test("for a shared hosted project on an older cloud agent", async () => {
    who.session = {};
    who.team = "Studio";
    const cloud: CloudState = {
      provider: "quillmoor",
      state: "running",
      shared: true,
      hostVersion: "0.20.0",
    };
    expect(await openMenu(cloud, "Move back to this computer")).toEqual([
      "This project runs in Quillmoor cloud.",
      "The cloud agent runs Quillmoor 0.20.0; this app is 0.21.4. It keeps working as it is.",
      "Update the cloud agent to 0.21.4",
      "Starts a new Cloud Agent with this version and moves the project to it (1 Credit). Takes a minute or two.",
      "Shared with your team: teammates can open it, and its Credits come from the team.",
      "Move back to this computer",
      "Stop sharing with the team",
      "Pause now (stops the cost; files are kept)",
    ]);
  });
});
