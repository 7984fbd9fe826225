import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MotionGlobalConfig } from "motion";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Arm } from "../../src/agent";

const fake = vi.hoisted(() => ({ arms: vi.fn(), fanout: vi.fn(), adoptArm: vi.fn(), engines: vi.fn() }));
vi.mock("../../src/agent", async (original) => ({
  ...(await original<typeof import("../../src/agent")>()),
  api: {
    engines: fake.engines,
    projects: { arms: fake.arms, fanout: fake.fanout, adoptArm: fake.adoptArm, discardArm: vi.fn() },
  },
}));
vi.mock("../../src/settings/accounts/accountStore", () => ({
  accountStore: { getEngine: async () => "pi", providerFor: async () => undefined },
}));
vi.mock("../../src/settings/run-options/runBudget", () => ({ runBudget: { get: () => ({}) } }));
vi.mock("../../src/settings/run-options/fastMode", () => ({ fastMode: { forRun: async () => undefined } }));
vi.mock("../../src/settings/system-one/systemOneStore", () => ({
  systemOneStore: { resolve: async () => ({ mode: "off" }) },
}));

const { CompareArms } = await import("../../src/runs/CompareArms");

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
beforeEach(() => {
  vi.clearAllMocks();
  fake.engines.mockResolvedValue([
    { id: "codex", label: "Codex", status: "ok" },
    { id: "broken", label: "Broken", status: "fail" },
  ]);
});
afterEach(cleanup);

function shown(prompt: string | null, onAdopted = vi.fn()) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <CompareArms projectId="p1" prompt={prompt} onOpenRun={vi.fn()} onAdopted={onAdopted} />
    </QueryClientProvider>,
  );
}

const runArms = () => screen.getByRole("button", { name: "Run arms" });

describe("CompareArms", () => {
  it("waits for a prompt and a chosen arm, and offers no failing engine", async () => {
    fake.arms.mockResolvedValue([]);
    shown(null);
    expect(screen.getByText("Type a prompt in the run panel and press the compare button.")).toBeTruthy();
    expect(runArms().hasAttribute("disabled")).toBe(true);
    expect(await screen.findByText("No arms yet.")).toBeTruthy();
    cleanup();
    shown("Add a door");
    expect(await screen.findByLabelText("engine: codex")).toBeTruthy();
    expect(screen.queryByLabelText("engine: broken")).toBeNull();
    expect(runArms().hasAttribute("disabled")).toBe(false);
    fireEvent.click(screen.getByLabelText("current engine"));
    expect(runArms().hasAttribute("disabled")).toBe(true);
  });

  it("launches the chosen arms in order and lists those the agent did not start", async () => {
    fake.arms.mockResolvedValue([]);
    fake.fanout.mockResolvedValue({
      arms: [
        { label: "current engine", runId: "r1" },
        { label: "engine: codex", error: "signed out" },
      ],
    });
    shown("Add a door");
    fireEvent.click(await screen.findByLabelText("engine: codex"));
    fireEvent.click(runArms());
    expect(await screen.findByText("launched 1 arm(s) — engine: codex: signed out")).toBeTruthy();
    const request = fake.fanout.mock.calls[0][1];
    expect(request.prompt).toBe("Add a door");
    expect(request.arms).toEqual([
      { label: "current engine", engine: "pi", provider: undefined },
      { label: "engine: codex", engine: "codex", provider: undefined },
    ]);
  });

  it("adopts only a finished arm with changes", async () => {
    const arm = (id: string, overrides: Partial<Arm>): Arm => ({
      id,
      label: id,
      costUsd: 0,
      checks: null,
      changes: [{ kind: "added", path: `${id}.ts` }],
      ...overrides,
    });
    fake.arms.mockResolvedValue([
      arm("running", { state: "working" }),
      arm("empty", { state: "completed", changes: [] }),
      arm("done", { state: "completed", checks: true, runId: "r3" }),
      arm("never", {}),
    ]);
    fake.adoptArm.mockResolvedValue({ adopted: [{ kind: "added", path: "done.ts" }] });
    const onAdopted = vi.fn();
    shown("Add a door", onAdopted);
    await screen.findByText("+ done.ts");
    const adopt = screen.getAllByRole("button", { name: "Adopt" });
    expect(adopt.map((button) => button.hasAttribute("disabled"))).toEqual([true, true, false, true]);
    expect(screen.getByText("no run · $0.000 · checks — · 1 file changed")).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Open run" })).toHaveLength(1);
    fireEvent.click(adopt[2]);
    expect(await screen.findByText("adopted 1 file change(s)")).toBeTruthy();
    await waitFor(() => expect(onAdopted).toHaveBeenCalledTimes(1));
  });
});
