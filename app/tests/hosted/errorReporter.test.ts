import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const agent = vi.hoisted(() => ({ take: vi.fn() }));
vi.mock("../../src/agent", () => ({ api: { errors: { take: agent.take } } }));

type Reporter = typeof import("../../src/hosted/errorReporter");

let reporter: Reporter;
let batches: unknown[][];

/** A fresh page load: nothing seen yet. */
beforeEach(async () => {
  vi.resetModules();
  const { telemetryClient } = await import("../../src/hosted/telemetry");
  batches = [];
  vi.spyOn(telemetryClient, "errors").mockImplementation(async (reports) => {
    batches.push([...reports]);
  });
  reporter = await import("../../src/hosted/errorReporter");
});
afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

const agentReport = (index: number) => ({
  surface: "agent",
  name: "Error",
  message: `step ${"x".repeat(index)}`,
});

describe("sending error reports", () => {
  it("sends 25 reports collected at once as 10, 10 and 5, unchanged", async () => {
    const reports = Array.from({ length: 25 }, (_, index) => agentReport(index));
    agent.take.mockResolvedValue({ reports });
    await reporter.errorReporter.collect();
    expect(batches.map((batch) => batch.length)).toEqual([10, 10, 5]);
    expect(batches.flat()).toEqual(reports);
  });

  it("drops the 31st distinct report and repeats of earlier ones", () => {
    reporter.sendErrorReports(Array.from({ length: 30 }, (_, index) => agentReport(index)));
    reporter.sendErrorReports([agentReport(30), agentReport(0)]);
    expect(batches.flat()).toHaveLength(30);
    expect(batches).toHaveLength(3);
  });

  it("skips a malformed agent report and still sends the rest of its batch", async () => {
    agent.take.mockResolvedValue({
      reports: [agentReport(1), { surface: "agent", name: "Error" }, null, "text", agentReport(2)],
    });
    await reporter.errorReporter.collect();
    expect(batches).toEqual([[agentReport(1), agentReport(2)]]);
  });

  it("sends the first of two reports that differ only in a quoted name and a number", () => {
    reporter.errorReporter.report(new Error('Cannot open "a.usd" (2)'), "page");
    reporter.errorReporter.report(new Error('Cannot open "b.usd" (3)'), "page");
    expect(batches).toHaveLength(1);
    expect(batches[0][0]).toMatchObject({ message: 'Cannot open "a.usd" (2)', where: "page" });
  });

  it("sends nothing and remembers nothing while telemetry is off", () => {
    localStorage.setItem("quillmoor.telemetry", "off");
    reporter.errorReporter.report(new Error("first"), "page");
    expect(batches).toEqual([]);
    localStorage.removeItem("quillmoor.telemetry");
    reporter.errorReporter.report(new Error("first"), "page");
    expect(batches).toHaveLength(1);
  });

  it("ignores a failed hand-over by the agent", async () => {
    agent.take.mockRejectedValue(new Error("agent gone"));
    await expect(reporter.errorReporter.collect()).resolves.toBeUndefined();
    agent.take.mockResolvedValue(undefined);
    await expect(reporter.errorReporter.collect()).resolves.toBeUndefined();
    expect(batches).toEqual([]);
  });
});

describe("failed runs", () => {
  it.each([
    ['429 {"error":"slow down"}', false],
    ['Error: 429 {"error":"slow down"}', false],
    ["insufficient_quota", false],
    ['500 {"error":"broken"}', true],
  ])("%j reported: %s", (message, reported) => {
    reporter.errorReporter.runFailed(message);
    expect(batches.length).toBe(reported ? 1 : 0);
  });

  it("reports a run with surface run, the omitted answer, and no where or stack", () => {
    reporter.errorReporter.runFailed('Error: 500 {"error":"broken"}');
    const [report] = batches[0] as Record<string, unknown>[];
    expect(report).toMatchObject({ surface: "run", message: "Error: HTTP 500: <provider response omitted>" });
    expect(report).not.toHaveProperty("where");
    expect(report).not.toHaveProperty("stack");
  });
});

describe("install", () => {
  it("reports uncaught errors and rejections without stopping the browser's handling", () => {
    reporter.errorReporter.install();
    const error = new ErrorEvent("error", { error: new Error("from a listener"), cancelable: true });
    window.dispatchEvent(error);
    window.dispatchEvent(new ErrorEvent("error", { message: "Script error." }));
    const rejection = new Event("unhandledrejection", { cancelable: true });
    Object.assign(rejection, { reason: "a plain reason" });
    window.dispatchEvent(rejection);
    expect(batches.flat()).toMatchObject([
      { where: "window", message: "from a listener" },
      { where: "window", message: "Script error." },
      { where: "promise", message: "a plain reason" },
    ]);
    expect(error.defaultPrevented).toBe(false);
    expect(rejection.defaultPrevented).toBe(false);
  });
});
