import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { installFakeBridge } from "../../support/fakeBridge";
import { json, stubFetch } from "../../support/fakeFetch";
import { setAgentConnection } from "../../../src/agent";
import { readProject } from "../../../src/agent/projects";

vi.mock("../../../src/shell/secretStore", async () => ({
  secretStore: (await import("../vault")).vault.store,
}));
vi.mock("../../../src/hosted/useSession", () => ({ useSession: () => null }));

const { CloudMenu } = await import("../../../src/settings/CloudMenu");

installFakeBridge(() => null);
setAgentConnection({ port: 6100, token: "t".repeat(64) });

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("the cloud menu's button", () => {
  test.each<[string, unknown, string]>([
    ["the state only", { cloud: { state: "paused" } }, "Cloud · Quillmoor cloud · paused"],
    [
      "null members",
      { cloud: { state: "gone", provider: null, shared: null } },
      "Cloud · Quillmoor cloud · not found",
    ],
    ["no cloud record", {}, "Cloud · Quillmoor cloud"],
  ])("keeps the project's cloud under a status answer with %s", async (_case, answer, label) => {
    const status = stubFetch(() => json(answer));
    const project = readProject({
      id: "p1",
      cloud: {
        provider: "quillmoor",
        state: "running",
        shared: true,
        joined: true,
        manages: true,
        hostVersion: "0.20.0",
      },
    })!;
    render(
      <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
        <CloudMenu projectId="p1" cloud={project.cloud} onMoved={() => {}} />
      </QueryClientProvider>,
    );
    const button = await screen.findByRole("button", { name: label });
    expect(status.map((call) => call.url)).toEqual(["http://127.0.0.1:6100/projects/p1/cloud/status"]);
    fireEvent.click(button);
    expect(screen.getByText(/^The cloud agent runs Quillmoor 0\.20\.0;/)).toBeTruthy();
    expect(screen.getByText(/^Shared with your team/)).toBeTruthy();
    expect(screen.getByRole("button", { name: "Move back to this computer" })).toBeTruthy();
  });
});
