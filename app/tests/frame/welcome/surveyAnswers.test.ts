import { describe, expect, it } from "vitest";
import { normaliseSurveyAnswers, toggleAnswer } from "../../../src/frame/welcome/surveyAnswers";

describe("normaliseSurveyAnswers", () => {
  it.each([
    ["not an object", "games", undefined],
    ["a list", ["games"], undefined],
    ["only unknown ids", { goal: ["chess"], headset: [3] }, undefined],
    ["known ids kept once, in first order", { goal: ["art", "games", "art", 4] }, { goal: ["art", "games"] }],
    ["an empty list dropped", { goal: [], role: ["developer"] }, { role: ["developer"] }],
    [
      "source_other cleaned when other is chosen",
      { source: ["other"], source_other: "  <b>a\u0007blog</b> " },
      { source: ["other"], source_other: "b a blog /b" },
    ],
    ["source_other dropped without other", { source: ["search"], source_other: "x" }, { source: ["search"] }],
    [
      "source_other cut to 80",
      { source: ["other"], source_other: "y".repeat(90) },
      { source: ["other"], source_other: "y".repeat(80) },
    ],
    ["an inherited name is no answer", JSON.parse('{"__proto__": {"goal": ["games"]}}'), undefined],
  ])("%s", (_name, value, expected) => {
    expect(normaliseSurveyAnswers(value)).toEqual(expected);
  });
});

describe("toggling a chip", () => {
  it.each([
    ["none then quest leaves quest", ["none"], "quest", ["quest"]],
    ["none after two headsets leaves none", ["quest", "vision_pro"], "none", ["none"]],
    ["a chosen one is removed", ["quest", "other"], "quest", ["other"]],
  ])("%s", (_name, chosen, option, expected) => {
    expect(toggleAnswer("headset", chosen, option)).toEqual(expected);
  });

  it("other questions have no exclusive option", () => {
    expect(toggleAnswer("goal", ["games"], "art")).toEqual(["games", "art"]);
  });
});
