import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { api } from "../../src/agent";
import type { Engine } from "../../src/agent/engines";
import { engineBadge, EnginePanel, type EnginePanelProps } from "../../src/settings/engines";

vi.mock("../../src/shell/opener", () => ({ openExternal: vi.fn(async () => {}) }));

afterEach(cleanup);

const engine = (checks: [string, string?][], extra: Partial<Engine> = {}): Engine => ({
  id: "claude-code",
  label: "Claude Code (CLI)",
  status: "ok",
  checks: checks.map(([code, level = "info"]) => ({
    code,
    level,
    message:
      code === "claude_ready" ? "signed in · Max" : code === "claude_version" ? "2.2.0" : `${code} text`,
  })),
  models: [
    { id: "opus", label: "Opus", note: "most capable" },
    { id: "sonnet", label: "Sonnet", note: "fast" },
  ],
  ...extra,
});

describe("engineBadge", () => {
  test.each<[Engine | undefined, string, string]>([
    [undefined, "todo", "checking…"],
    [engine([["claude_missing"]]), "todo", "not installed"],
    [engine([["claude_version"], ["claude_auth_required"]]), "todo", "not signed in"],
    [engine([["claude_version"], ["claude_ready"]]), "success", "signed in · Max"],
    [engine([["claude_version"]]), "success", "signed in"],
    [engine([["claude_ready"]], { status: "warn" }), "warning", "signed in · Max"],
    // Another engine's codes do not count.
    [engine([["codex_missing"]]), "success", "signed in"],
  ])("%#: %s %s", (record, tone, text) => expect(engineBadge(record, "claude")).toEqual({ tone, text }));
});

function renderPanel(props: Partial<EnginePanelProps>) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const invalidated = vi.spyOn(client, "invalidateQueries");
  const onModel = vi.fn();
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{children}</QueryClientProvider>
  );
  render(
    <EnginePanel
      engine={undefined}
      id="claude-code"
      product="Claude"
      prefix="claude"
      canInstall
      model={null}
      onModel={onModel}
      {...props}
    />,
    { wrapper },
  );
  return { onModel, invalidated };
}

const text = () => document.body.textContent ?? "";

describe("EnginePanel", () => {
  beforeEach(() => vi.restoreAllMocks());

  test.each<[string, Partial<EnginePanelProps>, string[], string[]]>([
    ["not loaded", {}, ["Checking…"], ["Install"]],
    [
      "not installed, may install",
      { engine: engine([["claude_missing"]]) },
      ["Install Claude Code"],
      ["Sign out"],
    ],
    [
      "not installed, may not install",
      { engine: engine([["claude_missing"]]), canInstall: false },
      ["Not installed on this computer."],
      ["Install Claude Code"],
    ],
    [
      "signed out",
      { engine: engine([["claude_version"], ["claude_auth_required"]]) },
      ["Sign in with Claude"],
      ["Sign out"],
    ],
    [
      "installing",
      { engine: engine([["claude_missing"]], { flow: { status: "running", kind: "install" } }) },
      ["Installing… this takes about a minute."],
      ["Install Claude Code"],
    ],
    [
      "updating",
      { engine: engine([["claude_ready"]], { flow: { status: "running", kind: "update" } }) },
      ["Updating… this takes a moment."],
      ["Sign out"],
    ],
    [
      "ready with an update",
      {
        engine: engine([["claude_version"], ["claude_ready"]], {
          update: { current: "2.1.0", latest: "2.2.0" },
        }),
      },
      [
        "A newer version is out (2.1.0 → 2.2.0). It may bring new models.",
        "Update Claude Code",
        "Sign out",
        "2.2.0",
        "Default (as set in Claude Code)",
      ],
      [],
    ],
    [
      "ready, model hidden",
      { engine: engine([["claude_ready"]]), hideModel: true },
      ["Sign out"],
      ["Default (as set in", "Model"],
    ],
    [
      "chosen model with its note",
      { engine: engine([["claude_ready"]]), model: "opus" },
      ["Opus", "most capable"],
      ["Default (as set in"],
    ],
    [
      "an install failed",
      {
        engine: engine([["claude_missing"]], {
          flow: { status: "error", kind: "install", error: "disk full" },
        }),
      },
      ["The install did not finish: disk full", "Install Claude Code"],
      [],
    ],
    [
      "a cancelled sign-in",
      {
        engine: engine([["claude_auth_required"]], {
          flow: { status: "error", kind: "login", error: "cancelled" },
        }),
      },
      ["Sign in with Claude"],
      ["did not finish"],
    ],
    [
      "a warning check in any state",
      { engine: engine([["claude_missing"], ["claude_slow", "warn"]]) },
      ["claude_slow text", "Install Claude Code"],
      [],
    ],
  ])("%s", (_name, props, shown, absent) => {
    renderPanel(props);
    for (const part of shown) expect(text()).toContain(part);
    for (const part of absent) expect(text()).not.toContain(part);
  });

  test("a running sign-in that accepts a code: blanks are not sent, a code is, then the field clears", async () => {
    const sent = vi.spyOn(api.engine, "code").mockResolvedValue(undefined);
    const { invalidated } = renderPanel({
      engine: engine([["claude_auth_required"]], {
        flow: { status: "running", kind: "login", url: "http://127.0.0.1:1/p", acceptsCode: true },
      }),
    });
    expect(text()).toContain(
      "Finish signing in in the browser window that just opened. This page updates by itself.",
    );
    expect(text()).toContain("Browser didn't open? Open the sign-in page");
    const field = screen.getByPlaceholderText("paste code") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "Submit" }));
    expect(sent).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: "QM-1" } });
    fireEvent.submit(field);
    await waitFor(() => expect(field.value).toBe(""));
    expect(sent).toHaveBeenCalledExactlyOnceWith("claude-code", "QM-1");
    const keys = invalidated.mock.calls.map(([filters]) => filters?.queryKey);
    expect(keys).toEqual(expect.arrayContaining([["engines"], ["claude-subscription-status"]]));
  });

  test("buttons are disabled while an action runs; a failed start shows nothing of its own", async () => {
    let fail!: (error: Error) => void;
    vi.spyOn(api.engine, "install").mockReturnValue(new Promise((_, reject) => (fail = reject)));
    renderPanel({ engine: engine([["claude_missing"]]) });
    const install = screen.getByRole("button", { name: "Install Claude Code" }) as HTMLButtonElement;
    fireEvent.click(install);
    await waitFor(() => expect(install.disabled).toBe(true));
    fail(new Error("agent down"));
    await waitFor(() => expect(install.disabled).toBe(false));
    expect(text()).not.toContain("agent down");
  });

  test("the fallback row gives null, a model its id", async () => {
    const { onModel } = renderPanel({ engine: engine([["claude_ready"]]), model: "opus" });
    fireEvent.click(screen.getByRole("button", { name: "Opus" }));
    fireEvent.click(screen.getByRole("option", { name: /Default \(as set in Claude Code\)/ }));
    expect(onModel).toHaveBeenLastCalledWith(null);
    fireEvent.click(screen.getByRole("button", { name: "Opus" }));
    fireEvent.click(screen.getByRole("option", { name: /Sonnet/ }));
    expect(onModel).toHaveBeenLastCalledWith("sonnet");
  });
});
