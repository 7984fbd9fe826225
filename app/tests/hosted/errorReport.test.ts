import { describe, expect, it } from "vitest";
import { buildErrorReport, isQuotaError, osOf, reportKey } from "../../src/hosted/errorReport";

const key = (message: string) => reportKey({ surface: "app", name: "Error", message });

describe("reportKey", () => {
  it.each([
    ['Cannot open "scene.usda" (3 tries)', "Cannot open 'other.usd' (12 tries)"],
    ["Failed after 1500 ms", "Failed after 20 ms"],
    ["Quoted `a` and 'b'", 'Quoted "long name with spaces" and `c`'],
    [`${"x".repeat(120)}first tail`, `${"x".repeat(120)}another tail`],
  ])("gives %j and %j one key", (first, second) => {
    expect(key(first)).toBe(key(second));
  });

  it.each([
    ["HTTP 500: <provider response omitted>", "HTTP 502: <provider response omitted>"],
    ["Cannot open scene", "Cannot save scene"],
    // A quote that runs longer than 80 characters is not a quoted name.
    [`"${"a".repeat(81)}"`, `"${"b".repeat(81)}"`],
  ])("keeps %j and %j apart", (first, second) => {
    expect(key(first)).not.toBe(key(second));
  });

  it("joins surface, name and the message part with colons", () => {
    expect(
      reportKey({ surface: "run", name: "TypeError", message: 'Bad "x" at 12, HTTP 404 then HTTP 600' }),
    ).toBe("run:TypeError:Bad … at 0, HTTP 404 then HTTP 0");
  });
});

describe("isQuotaError", () => {
  it.each([
    ['429 {"error":"rate"}', true],
    ['Error: 429 {"error":"rate"}', true],
    ["402 Payment Required", true],
    ["4290 items", false],
    ["Error:429", false],
    ['500 {"error":"x"}', false],
    ["Provider said: Insufficient Balance", true],
    ["insufficient_quota", true],
    ["Spend limit exceeded for key", true],
    ["spending limit exceeded", true],
    ["rate-limited upstream", true],
    ["balance at the node is too small", true],
    ["the run failed", false],
  ])("%j → %s", (message, quota) => {
    expect(isQuotaError(message)).toBe(quota);
  });
});

describe("buildErrorReport", () => {
  it("lists an app report's members in order, scrubbed, with the stack", () => {
    const error = new TypeError("cannot read /home/ann/x.usd");
    error.stack = "TypeError: cannot read /home/ann/x.usd\n    at f (/home/ann/a.js:1:1)";
    const report = buildErrorReport(error, "app", "window");
    expect(Object.keys(report)).toEqual(["surface", "appVersion", "where", "os", "name", "message", "stack"]);
    expect(report).toMatchObject({
      surface: "app",
      appVersion: "0.21.4",
      where: "window",
      name: "TypeError",
      message: "cannot read ~/x.usd",
      stack: "TypeError: cannot read ~/x.usd\nat f (~/a.js:1:1)",
    });
  });

  it("gives a run report neither where nor stack", () => {
    const report = buildErrorReport(new Error('Error: 500 {"detail":"x"}'), "run");
    expect(Object.keys(report)).toEqual(["surface", "appVersion", "os", "name", "message"]);
    expect(report.message).toBe("Error: HTTP 500: <provider response omitted>");
  });

  it.each([
    ["a text", "boom", "Error", "boom"],
    ["a number", 42, "Error", "Unknown error"],
    ["nothing", undefined, "Error", "Unknown error"],
  ])("turns %s into an error without a stack", (_, thrown, name, message) => {
    const report = buildErrorReport(thrown, "app", "promise");
    expect(report).toMatchObject({ name, message });
    expect(report).not.toHaveProperty("stack");
  });

  it("cuts the name to 60 and the message to 300 characters", () => {
    const error = new Error("m".repeat(400));
    error.name = "N".repeat(80);
    const report = buildErrorReport(error, "run");
    expect(report.name).toHaveLength(60);
    expect(report.message).toHaveLength(300);
  });
});

describe("osOf", () => {
  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "macos"],
    ["something MAC-like", "macos"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "windows"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "linux"],
  ])("%s → %s", (userAgent, os) => {
    expect(osOf(userAgent)).toBe(os);
  });
});
