import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AgentPanel } from "../../src/runs/AgentPanel";
import type { CodeSelection, RunEvent, RunEventEnvelope } from "../../src/agent/runs";
import type { AgentRun } from "../../src/runs/useAgentRun";
import { PaneShown } from "../../src/ui/paneShown";
import { fakeRun } from "../support/fakeRun";

const headset = vi.hoisted(() => ({
  session: null as null | { id: string; url: string; projectId: string },
}));
vi.mock("../../src/preview/headset/useHeadsetVoiceBridge", () => ({
  useHeadsetVoiceBridge: () => headset.session,
}));
// The footer links to the settings once the accounts are read.
vi.mock("@tanstack/react-router", () => ({
  Link: ({ children }: { children?: React.ReactNode }) => <a>{children}</a>,
}));

afterEach(cleanup);

const env = (seq: number, event: RunEvent): RunEventEnvelope => ({
  runId: "run12345678",
  seq,
  ts: seq,
  event,
});

const selection: CodeSelection = { path: "src/main.js", fromLine: 3, toLine: 5, text: "x" };

function renderPanel(run: AgentRun, props: Partial<Parameters<typeof AgentPanel>[0]> = {}, shown = true) {
  const onClearSelection = vi.fn();
  const onSnapshot = vi.fn();
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const panel = (paneShown: boolean) => (
    <QueryClientProvider client={client}>
      <PaneShown value={paneShown}>
        <AgentPanel
          run={run}
          projectId="p1"
          inCloud={false}
          installing={false}
          onSnapshot={onSnapshot}
          selection={selection}
          onClearSelection={onClearSelection}
          onReverted={vi.fn()}
          {...props}
        />
      </PaneShown>
    </QueryClientProvider>
  );
  const view = render(panel(shown));
  return { onClearSelection, onSnapshot, show: (paneShown: boolean) => view.rerender(panel(paneShown)) };
}

function type(text: string) {
  fireEvent.change(screen.getByRole("textbox"), { target: { value: text } });
}

describe("AgentPanel", () => {
  it("starts a run with the selection when idle, then clears that selection and the composer", async () => {
    const run = fakeRun();
    const { onClearSelection } = renderPanel(run);
    // The path is drawn isolated, as an element of its own.
    expect(screen.getByTitle("x").textContent).toBe("↳ src/main.js:3–5");
    type("  Add a floor  ");
    await act(async () => fireEvent.keyDown(screen.getByRole("textbox"), { key: "Enter" }));
    expect(run.start).toHaveBeenCalledWith("Add a floor", selection);
    expect(onClearSelection).toHaveBeenCalledWith(selection);
    expect((screen.getByRole("textbox") as HTMLTextAreaElement).value).toBe("");
  });

  it("steers a running run and keeps the selection", async () => {
    const run = fakeRun({ runId: "r1", state: "working", running: true });
    const { onClearSelection } = renderPanel(run);
    expect(screen.getByPlaceholderText("Steer the agent…")).toBeTruthy();
    type("make it red");
    await act(async () => fireEvent.click(screen.getByTitle("Send")));
    expect(run.steer).toHaveBeenCalledWith("make it red");
    expect(onClearSelection).not.toHaveBeenCalled();
  });

  it.each([
    ["an input method composes", { isComposing: true }],
    ["WebKit reports the composition's key", { keyCode: 229 }],
  ])("does not send on Enter while %s", async (_case, composing) => {
    const run = fakeRun();
    renderPanel(run);
    type("日本");
    await act(async () => fireEvent.keyDown(screen.getByRole("textbox"), { key: "Enter", ...composing }));
    expect(run.start).not.toHaveBeenCalled();
    await act(async () => fireEvent.keyDown(screen.getByRole("textbox"), { key: "Enter" }));
    expect(run.start).toHaveBeenCalledWith("日本", expect.anything());
  });

  it("keeps the composer text when no run comes back and shows a before-start failure", async () => {
    const none = fakeRun({ start: vi.fn(async () => null) });
    renderPanel(none);
    type("hello");
    await act(async () => fireEvent.click(screen.getByTitle("Send")));
    expect((screen.getByRole("textbox") as HTMLTextAreaElement).value).toBe("hello");
    cleanup();

    const refused = fakeRun({
      start: vi.fn(async () => {
        throw new Error(
          "Your code changed while saving. Save your edits before asking the agent to continue.",
        );
      }),
    });
    renderPanel(refused);
    type("hello");
    await act(async () => fireEvent.click(screen.getByTitle("Send")));
    expect(screen.getByRole("alert").textContent).toContain("Your code changed while saving.");
  });

  it.each([
    ["queued", true, "waiting for the packages"],
    ["interrupted", false, "continuing after the restart"],
    ["working", false, "working"],
    [null, false, "idle"],
  ])("shows the status of state %s (installing %s) as %s", (state, installing, text) => {
    renderPanel(fakeRun({ state, running: state !== null }), { installing });
    expect(screen.getByTestId("run-status").textContent).toContain(text);
  });

  it("shows cost with the cache share, and no scrub bar or history for a single event and run", () => {
    const run = fakeRun({
      runId: "run12345678",
      state: "completed",
      events: [
        env(0, { type: "usage", usage: { costUsd: 0.0123, input: 100, cacheRead: 300, cacheWrite: 0 } }),
      ],
    });
    renderPanel(run);
    expect(screen.getByText("$0.0123 · cache 75%")).toBeTruthy();
    expect(screen.getByTestId("run-status").textContent).toContain(" · run12345");
    expect(screen.queryByLabelText("Run timeline")).toBeNull();
    expect(screen.queryByLabelText("Run history")).toBeNull();
  });

  it("returns to live when the slider reaches the newest event and snapshots files while scrubbing", () => {
    const run = fakeRun({
      runId: "run12345678",
      state: "completed",
      events: [
        env(0, { type: "fragment_update", filePath: "a.js", code: "one", before: "zero" }),
        env(1, { type: "fragment_update", filePath: "a.js", code: "two" }),
      ],
    });
    const { onSnapshot, onClearSelection } = renderPanel(run);
    const slider = screen.getByLabelText("Run timeline");
    fireEvent.change(slider, { target: { value: "0" } });
    expect(onSnapshot).toHaveBeenLastCalledWith({ "a.js": "one" });
    expect(onClearSelection).toHaveBeenCalledWith();
    expect(screen.getByText("1/2")).toBeTruthy();
    fireEvent.change(slider, { target: { value: "1" } });
    expect(onSnapshot).toHaveBeenLastCalledWith(null);
    expect(screen.getByText("2 ev")).toBeTruthy();
  });

  it("cleans the approval card's texts and answers it", () => {
    const run = fakeRun({
      runId: "r1",
      state: "working",
      running: true,
      pending: { toolCallId: "t1", name: "edit\u202Efile", risk: "high\u0085", estimate: "low" },
    });
    renderPanel(run);
    expect(screen.getByText("edit\uFFFDfile")).toBeTruthy();
    expect(screen.getByText("(high\uFFFD)")).toBeTruthy();
    expect(screen.getByText("estimate: low")).toBeTruthy();
    fireEvent.click(screen.getByText("Deny"));
    expect(run.approve).toHaveBeenCalledWith(false);
  });

  it("offers Retry for a connection error", () => {
    const run = fakeRun({ connectionError: { runId: "r1", message: "The connection dropped." } });
    renderPanel(run);
    expect(screen.getByRole("alert").textContent).toBe("The connection dropped.");
    fireEvent.click(screen.getByText("Retry"));
    expect(run.retryConnection).toHaveBeenCalled();
  });

  it("focuses the composer each time the panel shows again", () => {
    const { show } = renderPanel(fakeRun(), {}, false);
    const composer = screen.getByRole("textbox");
    expect(document.activeElement).not.toBe(composer);
    show(true);
    expect(document.activeElement).toBe(composer);
    composer.blur();
    show(false);
    show(true);
    expect(document.activeElement).toBe(composer);
  });

  it("says while a headset talk session of the project runs that the headset talks here", () => {
    const line =
      "Talking from the headset: what you say there is sent here, and the agent answers in the headset.";
    headset.session = { id: "s1", url: "https://example.test/talk", projectId: "p1" };
    try {
      renderPanel(fakeRun());
      expect(screen.getByText(line)).toBeTruthy();
    } finally {
      headset.session = null;
    }
    cleanup();
    renderPanel(fakeRun());
    expect(screen.queryByText(line)).toBeNull();
  });
});
