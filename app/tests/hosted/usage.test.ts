import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const agent = vi.hoisted(() => ({
  telemetry: vi.fn(),
  hooks: {
    onSuccess: (..._: unknown[]) => {},
    wantsBody: undefined as ((method: string, path: string) => boolean) | undefined,
  },
}));
vi.mock("../../src/agent", () => ({ api: { telemetry: agent.telemetry }, apiHooks: agent.hooks }));
vi.mock("../../src/hosted/hostedClient", () => ({ accessToken: async () => null }));

const { markFirstTime } = await import("../../src/hosted/usageMarkers");
const { createNudgeState } = await import("../../src/hosted/nudgeState");

beforeEach(() => {
  agent.telemetry.mockReset().mockResolvedValue(undefined);
});
afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

const marker = (name: string) => localStorage.getItem(`quillmoor.analytics.${name}`);

describe("markFirstTime", () => {
  it("writes the time once and answers true only the first time", () => {
    expect(markFirstTime("opened")).toBe(true);
    const written = marker("opened");
    expect(Number(written)).toBeGreaterThan(0);
    expect(markFirstTime("opened")).toBe(false);
    expect(marker("opened")).toBe(written);
  });

  it("answers false when storage fails", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("blocked");
    });
    expect(markFirstTime("opened")).toBe(false);
  });
});

describe("nudgeState", () => {
  it("becomes due, then done for good, telling subscribers of each change", () => {
    const nudge = createNudgeState();
    const heard = vi.fn();
    nudge.subscribe(heard);
    nudge.due();
    nudge.due();
    expect(nudge.get()).toBe("due");
    expect(localStorage.getItem("quillmoor.nudge")).toBe("due");
    nudge.done();
    nudge.due();
    expect(nudge.get()).toBe("done");
    expect(createNudgeState().get()).toBe("done");
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["nothing stored", null, ""],
    ["due", "due", "due"],
    ["an unknown text", "maybe", ""],
  ])("reads %s as the right value", (_, stored, value) => {
    if (stored !== null) localStorage.setItem("quillmoor.nudge", stored);
    expect(createNudgeState().get()).toBe(value);
  });

  it("counts unreadable storage as done, and keeps a failed write for the page load", () => {
    const getItem = vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("blocked");
    });
    const unreadable = createNudgeState();
    unreadable.due();
    expect(unreadable.get()).toBe("done");
    getItem.mockRestore();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    const unwritable = createNudgeState();
    unwritable.due();
    expect(unwritable.get()).toBe("due");
  });
});

describe("analytics", () => {
  async function freshAnalytics() {
    vi.resetModules();
    return (await import("../../src/hosted/analytics")).analytics;
  }

  it("sets the first-start markers and mirrors the switch to the agent", async () => {
    localStorage.setItem("quillmoor.telemetry", "off");
    (await freshAnalytics()).install();
    expect(marker("opened")).not.toBeNull();
    expect(marker("first-run")).toBeNull();
    expect(marker("first-ship")).toBeNull();
    expect(agent.telemetry).toHaveBeenCalledWith(false);
  });

  it("counts someone who already sent run summaries as not new", async () => {
    localStorage.setItem("quillmoor.telemetry.sent", "[]");
    (await freshAnalytics()).install();
    expect(marker("first-run")).not.toBeNull();
    expect(marker("first-ship")).not.toBeNull();
    expect(agent.telemetry).toHaveBeenCalledWith(true);
  });

  it("leaves the markers alone on a later start", async () => {
    localStorage.setItem("quillmoor.analytics.opened", "1");
    localStorage.setItem("quillmoor.telemetry.sent", "[]");
    (await freshAnalytics()).install();
    expect(marker("first-ship")).toBeNull();
  });

  it("installs the mapper into the agent client's success hook", async () => {
    const analytics = await freshAnalytics();
    const capture = vi.spyOn(analytics, "capture");
    analytics.install();
    agent.hooks.onSuccess("POST", "/projects/p1/fanout", {});
    agent.hooks.onSuccess("POST", "/projects/p1/files", {});
    expect(capture.mock.calls.map(([event]) => event)).toEqual([
      { name: "app_opened" },
      { name: "compare_started" },
    ]);
  });

  it("asks for the bodies of the calls whose events read them only", async () => {
    (await freshAnalytics()).install();
    expect(agent.hooks.wantsBody?.("POST", "/projects")).toBe(true);
    expect(agent.hooks.wantsBody?.("PUT", "/projects/p1/file")).toBe(false);
  });

  it("ignores the agent's failure to take the switch", async () => {
    agent.telemetry.mockImplementation(async () => {
      throw new Error("agent gone");
    });
    const analytics = await freshAnalytics();
    expect(() => analytics.install()).not.toThrow();
    expect(() => analytics.setEnabled(true)).not.toThrow();
  });

  it("marks the first run, and makes the nudge due only at a completed run", async () => {
    const analytics = await freshAnalytics();
    const { nudgeState } = await import("../../src/hosted/nudgeState");
    const summary = vi.fn();
    analytics.runStarted({ engine: "claude", template: "t", cloud: false, services: 0 });
    expect(marker("first-run")).not.toBeNull();
    analytics.runFinished("failed", "p1", summary);
    expect(nudgeState.get()).toBe("");
    analytics.runFinished("completed", "p1", summary);
    expect(nudgeState.get()).toBe("due");
    expect(summary).not.toHaveBeenCalled();
  });
});
