import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EngineModelPicker } from "../../src/runs/EngineModelPicker";
import { projectAgentChoice } from "../../src/runs/engineChoice";
import type { AiAccount } from "../../src/settings/accounts";

const accounts = vi.hoisted(() => ({
  list: [] as AiAccount[],
  active: null as string | null,
  engine: "pi",
  loaded: true,
}));
const agentEngines = vi.hoisted(() => ({ list: [] as unknown[] }));

vi.mock("../../src/settings/accounts", async (original) => ({
  ...(await original<typeof import("../../src/settings/accounts")>()),
  useAccounts: () => ({
    ...accounts,
    engineModels: { "claude-code": null, codex: null },
    refresh: async () => {},
  }),
}));
vi.mock("../../src/agent", () => ({
  api: { models: async () => [], engines: async () => agentEngines.list },
}));
vi.mock("@tanstack/react-router", () => ({
  Link: ({
    children,
    to,
    search,
  }: {
    children: React.ReactNode;
    to: string;
    search?: { section?: string };
  }) => <a href={search?.section ? `${to}?section=${search.section}` : to}>{children}</a>,
}));

afterEach(cleanup);
beforeEach(() => {
  localStorage.clear();
  accounts.list = [];
  accounts.active = null;
  accounts.engine = "pi";
  accounts.loaded = true;
  agentEngines.list = [];
});

function renderPicker(inCloud: boolean) {
  render(
    <QueryClientProvider client={new QueryClient()}>
      <EngineModelPicker projectId="p1" inCloud={inCloud} />
    </QueryClientProvider>,
  );
  return screen.getByRole("combobox") as HTMLSelectElement;
}

describe("EngineModelPicker", () => {
  it("offers the default as nothing set up when no account is active", () => {
    const select = renderPicker(false);
    expect(select.value).toBe("");
    expect(screen.getByText("Default: nothing set up")).toBeTruthy();
  });

  const noAccountNote = () => screen.queryByText(/^No model account yet: runs go to the agent without one/);

  it("says why a run starts without a model account and links to where one is added", () => {
    renderPicker(false);
    expect(noAccountNote()?.textContent).toBe(
      "No model account yet: runs go to the agent without one, so only a model it reaches on its own can answer. Add an API key in Settings.",
    );
    expect(screen.getByText("Add an API key in Settings").getAttribute("href")).toBe("/settings?section=ai");
  });

  it.each([
    [
      "an active account",
      () =>
        void ((accounts.list = [{ id: "k1", provider: "openai", modelId: "gpt" }]), (accounts.active = "k1")),
    ],
    ["another default engine", () => void (accounts.engine = "codex")],
    ["the project's own engine", () => projectAgentChoice.set("p1", { engine: "claude-code" })],
    ["accounts not read yet", () => void (accounts.loaded = false)],
  ])("has no such note with %s", (_, arrange) => {
    arrange();
    renderPicker(false);
    expect(noAccountNote()).toBeNull();
  });

  it("moves a cloud project from Claude Code to the first API key account and says so", () => {
    accounts.list = [{ id: "k1", provider: "openai", modelId: "gpt" }];
    projectAgentChoice.set("p1", { engine: "claude-code" });
    const select = renderPicker(true);
    expect(select.value).toBe("pi:k1");
    expect(
      screen.getByText(
        "This project is in the cloud, so it runs with Quillmoor agent · OpenAI. A subscription sign-in stays on this computer.",
      ),
    ).toBeTruthy();
    expect((screen.getByText("Claude Code (stays on this computer)") as HTMLOptionElement).disabled).toBe(
      true,
    );
  });

  it("warns when a cloud project has no account that can run there", () => {
    projectAgentChoice.set("p1", { engine: "codex" });
    renderPicker(true);
    expect(screen.getByText("Add one in Settings").getAttribute("href")).toBe("/settings");
    expect(noAccountNote()).toBeNull();
  });

  it("marks the engines that cannot run yet, as the settings do", async () => {
    agentEngines.list = [
      { id: "claude-code", label: "Claude Code", checks: [{ code: "claude_missing", message: "" }] },
      { id: "codex", label: "Codex", checks: [{ code: "codex_auth_required", message: "" }] },
    ];
    accounts.engine = "codex";
    renderPicker(false);
    expect(await screen.findByText("Claude Code (not installed)")).toBeTruthy();
    expect(screen.getByText("Codex CLI (not signed in)")).toBeTruthy();
    expect(screen.getByText("Default: Codex CLI (not signed in)")).toBeTruthy();
  });
});
