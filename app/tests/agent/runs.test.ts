import { describe, expect, it } from "vitest";
import { fanoutRequestBody } from "../../src/agent/arms";
import { runFeedbackBody, runOptionsBody, runRequestBody, type RunOptions } from "../../src/agent/runs";

const bare: RunOptions = { budget: {}, thinking: "medium", systemOne: { mode: "assist", providers: [] } };

describe("run request bodies", () => {
  it("leaves every absent member out of the JSON text", () => {
    const body = runRequestBody({ prompt: "Build a cube", projectId: "p1", engine: "pi", ...bare });
    expect(JSON.stringify(body)).toBe(
      '{"prompt":"Build a cube","projectId":"p1","engine":"pi","budget":{},"thinking":"medium",' +
        '"systemOne":{"mode":"assist","providers":[]}}',
    );
  });

  it("writes the members in the fixed order whatever order they were given in", () => {
    const body = runRequestBody({
      voice: true,
      github: { token: "t" },
      services: ["slack"],
      worlds: { accessToken: "w" },
      spending: { dial: "ask" },
      fast: { accessToken: "f" },
      systemOne: { mode: "assist", providers: [] },
      thinking: "high",
      budget: { maxCostUsd: 2 },
      prompts: ["p"],
      variant: "b",
      experiment: { key: "e", arm: "a" },
      plugins: { figma: { token: "x" } },
      provider: { provider: "anthropic", modelId: "m" },
      selection: { path: "a.ts", fromLine: 1, toLine: 2, text: "x" },
      engine: "pi",
      projectId: "p1",
      prompt: "go",
    });
    expect(Object.keys(body)).toEqual([
      "prompt",
      "projectId",
      "engine",
      "selection",
      "provider",
      "plugins",
      "experiment",
      "variant",
      "prompts",
      "budget",
      "thinking",
      "systemOne",
      "fast",
      "spending",
      "worlds",
      "services",
      "github",
      "voice",
    ]);
  });

  it("sends voice only for spoken requests", () => {
    expect("voice" in runRequestBody({ prompt: "a", projectId: "p", engine: "pi", ...bare })).toBe(false);
    expect(runRequestBody({ prompt: "a", projectId: "p", engine: "pi", ...bare, voice: true }).voice).toBe(
      true,
    );
  });

  it("makes the resume body exactly the run options", () => {
    const options = { ...bare, provider: { provider: "openai", modelId: "m" } };
    const withExtras = { ...options, prompt: "x", projectId: "p", engine: "pi" } as RunOptions;
    expect(Object.keys(runOptionsBody(withExtras))).toEqual(["provider", "budget", "thinking", "systemOne"]);
  });
});

describe("answer bodies", () => {
  it("puts targetSeq first and the form members only when given", () => {
    expect(JSON.stringify(runFeedbackBody(7, { rating: "up" }))).toBe('{"targetSeq":7,"rating":"up"}');
    expect(
      Object.keys(runFeedbackBody(7, { shared: false, comment: "", reasons: [], rating: "down" } as never)),
    ).toEqual(["targetSeq", "rating", "reasons", "comment", "shared"]);
  });

  it("orders a fan-out request and its arms, leaving an arm's absent provider out", () => {
    const body = fanoutRequestBody({
      fast: undefined,
      systemOne: { mode: "assist", providers: [] },
      budget: {},
      arms: [{ engine: "codex", label: "B" }],
      prompt: "p",
    });
    expect(JSON.stringify(body)).toBe(
      '{"prompt":"p","arms":[{"label":"B","engine":"codex"}],"budget":{},"systemOne":{"mode":"assist","providers":[]}}',
    );
  });
});
