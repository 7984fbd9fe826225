import { describe, expect, it } from "vitest";
import {
  initialTimelineName,
  isValidTimelineName,
  readTimelineAnswer,
  timelineRequest,
  withTimelineExtension,
} from "../../../src/motion/film/timelineExport";

describe("timeline export names", () => {
  it.each([
    ["shots/intro.motion.json", "intro.usda"],
    ["film.motion.json", "film.usda"],
  ])("%s proposes %s", (take, name) => {
    expect(initialTimelineName(take)).toBe(name);
  });

  it.each([
    ["intro.usda", "otio", "intro.otio"],
    ["intro.otio", "usda", "intro.usda"],
    ["intro", "otio", "intro.otio"],
  ] as const)("%s switched to %s reads %s", (name, format, switched) => {
    expect(withTimelineExtension(name, format)).toBe(switched);
  });

  it.each([
    ["exports/intro.otio", "otio", false],
    ["exports\\intro.otio", "otio", false],
    ["intro.otio  ", "otio", true],
    ["exports/intro.usda", "usda", true],
    ["intro.usd", "usda", false],
    [".usda", "usda", true],
  ] as const)("%s is valid for %s: %s", (name, format, valid) => {
    expect(isValidTimelineName(name, format)).toBe(valid);
  });
});

describe("timelineRequest", () => {
  it("sends the trimmed name, the USD members, and the revision of the same file only", () => {
    expect(timelineRequest(" intro.usda ", "usda", "layers", 2, undefined)).toEqual({
      output: "intro.usda",
      format: "usda",
      layout: "layers",
      aspectRatio: 2,
    });
    const last = { output: "intro.otio", outputRevision: 5, files: [], warnings: [] };
    expect(timelineRequest("intro.otio", "otio", "single", 2, last)).toEqual({
      output: "intro.otio",
      format: "otio",
      outputRevision: 5,
    });
    expect(timelineRequest("other.otio", "otio", "single", 2, last)).toEqual({
      output: "other.otio",
      format: "otio",
    });
  });

  it("reads an answer leniently", () => {
    expect(
      readTimelineAnswer({ output: 3, files: [{ path: "a.usda" }, { path: 4 }, null], warnings: ["x", 1] }),
    ).toEqual({
      output: undefined,
      outputRevision: undefined,
      bytes: undefined,
      files: [{ path: "a.usda" }],
      warnings: ["x"],
    });
  });
});
