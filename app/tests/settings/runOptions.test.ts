import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { hostedClient } from "../../src/settings/hosted/hostedAccount";
import { capFromText, fastMode, runBudget, thinkingLevel } from "../../src/settings/run-options";
import { sessionFor } from "./vault";

beforeEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("runBudget", () => {
  test.each([
    ['{"maxCostUsd":2.5,"maxTokens":150000}', '{"maxCostUsd":2.5,"maxTokens":150000}'],
    ['{"maxCostUsd":1e999}', "{}"],
    ['{"maxCostUsd":-5,"maxTokens":0}', "{}"],
    ['{"maxCostUsd":"3","maxTokens":null}', "{}"],
    ["not json", "{}"],
    ["[1]", "{}"],
    ["null", "{}"],
  ])("stored %s reads as %s", (stored, expected) => {
    localStorage.setItem("quillmoor.budget", stored);
    expect(JSON.stringify(runBudget.get())).toBe(expected);
  });

  test.each([
    ["", undefined],
    ["   ", undefined],
    ["0", undefined],
    ["-3", undefined],
    ["abc", undefined],
    ["1e999", undefined],
    ["150000", 150000],
    ["0.25", 0.25],
  ])("the field text %j is the cap %s", (text, cap) => {
    expect(capFromText(text)).toBe(cap);
  });

  test("set leaves absent members out", () => {
    runBudget.set({ maxTokens: 150000, maxCostUsd: undefined });
    expect(localStorage.getItem("quillmoor.budget")).toBe('{"maxTokens":150000}');
  });
});

describe("thinkingLevel and fastMode", () => {
  test.each([
    [null, "medium"],
    ["high", "high"],
    ["max", "medium"],
  ])("stored thinking %s reads as %s", (stored, expected) => {
    if (stored !== null) localStorage.setItem("quillmoor.thinking", stored);
    expect(thinkingLevel.get()).toBe(expected);
  });

  test("fast mode reaches a run only while signed in", async () => {
    fastMode.set(true);
    expect(localStorage.getItem("quillmoor.fastMode")).toBe("1");
    expect(await fastMode.forRun()).toBeUndefined();
    vi.spyOn(hostedClient.auth, "getSession").mockResolvedValue({
      data: { session: sessionFor("tok", 60) },
    } as never);
    expect(await fastMode.forRun()).toEqual({ accessToken: "tok" });
    fastMode.set(false);
    expect(await fastMode.forRun()).toBeUndefined();
  });
});

describe("local storage that throws", () => {
  afterEach(() => vi.unstubAllGlobals());

  test("reads the defaults and drops writes", async () => {
    const throwing = {
      getItem: () => {
        throw new Error("blocked");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    vi.stubGlobal("localStorage", throwing);
    expect(runBudget.get()).toEqual({});
    expect(thinkingLevel.get()).toBe("medium");
    expect(fastMode.get()).toBe(false);
    expect(() => runBudget.set({ maxTokens: 1 })).not.toThrow();
    expect(() => thinkingLevel.set("low")).not.toThrow();
    expect(() => fastMode.set(true)).not.toThrow();
  });
});
