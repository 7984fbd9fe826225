import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { json, stubFetch } from "../support/fakeFetch";
import { engineKeys } from "../../src/agent/engines";
import { projectKeys } from "../../src/agent/projects";
import { accountKeys } from "../../src/settings/accounts";
import { emptySnapshot } from "../../src/settings/accounts/snapshot";

vi.mock("../../src/hosted/hostedSettings", () => ({
  hostedSettings: { authUrl: "", publishableKey: "", webApiBase: "https://quillmoor.example" },
}));

const { ModelSuggestion } = await import("../../src/runs/ModelSuggestion");

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function shown(suggestion: unknown) {
  const leaderboard = stubFetch(() => json({ suggestion }));
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  client.setQueryData(accountKeys.accounts, emptySnapshot);
  client.setQueryData(projectKeys.project("p1"), { id: "p1", name: "Room", template: "tabletop" });
  client.setQueryData(engineKeys.hostedAgent, { available: true, models: [] });
  render(
    <QueryClientProvider client={client}>
      <ModelSuggestion projectId="p1" />
      <button type="button">Send</button>
    </QueryClientProvider>,
  );
  return leaderboard;
}

const valid = { scope: "template", model: "model-4-5", finished: 0.82, usd: 0.125 };

describe("the model suggestion", () => {
  it("reads the leaderboard's line", async () => {
    shown(valid);
    expect(await screen.findByText(/, which finishes 82% of runs at about \$0\.13 a run\.$/)).toBeTruthy();
  });

  it.each<[string, unknown]>([
    ["without usd", { ...valid, usd: undefined }],
    ["with usd as a text", { ...valid, usd: "0.12" }],
    ["with usd null", { ...valid, usd: null }],
    ["with finished as a text", { ...valid, finished: "most" }],
    ["with the model as a number", { ...valid, model: 7 }],
    ["as a list", [valid]],
  ])("shows nothing %s, and the pane around it stays", async (_case, suggestion) => {
    const leaderboard = shown(suggestion);
    await waitFor(() => expect(leaderboard).toHaveLength(1));
    // The answer is read once it arrives; the pane must still be there after it.
    await waitFor(() => expect(screen.getByRole("button", { name: "Send" })).toBeTruthy());
    expect(screen.queryByText(/^Suggested/)).toBeNull();
    expect(screen.queryByText(/which finishes/)).toBeNull();
  });
});
