import { describe, expect, it } from "vitest";
import { githubErrorLine, githubStep, repoSlug } from "../../src/workspace/githubTexts";
import { acceptedSplatsText, worldSize, worldUsePrompt } from "../../src/workspace/worldTexts";

describe("worldSize", () => {
  it.each([
    [700 * 1024, "0.7 MB"],
    [10485759, "10.0 MB"],
    [10485760, "10 MB"],
    [25 * 1048576, "25 MB"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(worldSize(bytes)).toBe(text);
  });

  it("lists the accepted files and the largest size", () => {
    expect(acceptedSplatsText(["spz", "ply"], 256 * 1048576)).toBe(
      "Add a splat of your own: a capture of a real place, or one made elsewhere (.spz, .ply; up to 256 MB).",
    );
  });
});

describe("the world prompt", () => {
  it("asks to check size and floor only for the user's own splat", () => {
    expect(worldUsePrompt({ name: "beach", own: false })).toBe(
      'Use the world "beach" (public/worlds/beach) as this app\'s world.',
    );
    expect(worldUsePrompt({ name: "garage", own: true })).toBe(
      'Use the world "garage" (public/worlds/garage) as this app\'s world. It is my own splat: check its size and where its floor is, and correct them in its world.json if they are off.',
    );
  });
});

describe("repoSlug", () => {
  it.each([
    ["My XR App!", "my-xr-app"],
    ["***", "quillmoor-project"],
    ["", "quillmoor-project"],
    ["  Spaces  Inside  ", "spaces-inside"],
    ["keep.dots_and-dashes", "keep.dots_and-dashes"],
    ["Café — Zoë", "caf-zo"],
    ["a".repeat(101), "a".repeat(100)],
    [`${"b".repeat(99)} c`, "b".repeat(99) + "-"],
  ])("%j gives %j", (name, slug) => {
    expect(repoSlug(name)).toBe(slug);
  });
});

describe("the GitHub panel's step", () => {
  it.each([
    [{ login: "ada", linked: true, signIn: null }, "linked"],
    [{ login: "ada", linked: false, signIn: { status: "done" } }, "link"],
    [{ login: undefined, linked: false, signIn: {} }, "waiting"],
    [{ login: null, linked: true, signIn: { status: "pending" } }, "waiting"],
    [{ login: null, linked: false, signIn: { status: "failed" } }, "connect"],
    [{ login: null, linked: true, signIn: null }, "connect"],
  ])("%j shows %s", (state, step) => {
    expect(githubStep(state)).toBe(step);
  });
});

describe("the GitHub error line", () => {
  const failures = {
    start: new Error("start failed"),
    signInReason: "denied",
    link: new Error("link failed"),
    push: new Error("push failed"),
    unlink: new Error("unlink failed"),
    pushAnswer: { pushed: false, reason: "rejected" },
  };
  const order = ["start", "signInReason", "link", "push", "unlink", "pushAnswer"] as const;

  it("shows the first failure present, in order", () => {
    const shown = order.map((_, index) =>
      githubErrorLine(Object.fromEntries(order.slice(index).map((key) => [key, failures[key]]))),
    );
    expect(shown).toEqual([
      "start failed",
      "denied",
      "link failed",
      "push failed",
      "unlink failed",
      "rejected",
    ]);
  });

  it.each([
    [{ pushed: false }, "The push did not go through."],
    [{ pushed: true }, null],
    [undefined, null],
  ])("a push answered %j reads %j", (pushAnswer, line) => {
    expect(githubErrorLine({ pushAnswer })).toBe(line);
  });
});
