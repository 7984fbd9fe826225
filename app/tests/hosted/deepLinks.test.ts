import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeBridge } from "../support/fakeBridge";

const exchange = vi.hoisted(() => ({ fn: vi.fn(async (_code: string) => true) }));
vi.mock("../../src/hosted/signIn", () => ({ exchangeAuthCode: (code: string) => exchange.fn(code) }));

type DeepLinks = typeof import("../../src/frame/deepLinks");
let links: DeepLinks;

beforeEach(async () => {
  vi.resetModules();
  exchange.fn.mockReset().mockResolvedValue(true);
  links = await import("../../src/frame/deepLinks");
});
afterEach(() => {
  removeBridge();
  vi.restoreAllMocks();
});

describe("link forms", () => {
  it.each([
    ["quillmoor://skills/tabletop-ar-placement", "tabletop-ar-placement"],
    ["quillmoor://skills/tabletop-ar-placement/", "tabletop-ar-placement"],
    ["quillmoor://skills/tabletop-ar-placement?x=1", null],
    ["quillmoor://skills/Tabletop-ar-placement", null],
    ["quillmoor://skills/tabletop-ar-placement//", null],
    ["QUILLMOOR://skills/tabletop-ar-placement", null],
    ["quillmoor://skills/not-a-catalogue-skill", null],
    ["xquillmoor://skills/tabletop-ar-placement", null],
    ["quillmoor://skills/tabletop-ar-placement\n", null],
  ])("skill link %j opens %j", (link, skill) => {
    const onSkill = vi.fn();
    expect(links.handleSkillLink(link, onSkill)).toBe(skill !== null);
    expect(onSkill.mock.calls).toEqual(skill === null ? [] : [[skill]]);
  });

  it.each([
    ["quillmoor://fork/ab12cd34", "ab12cd34"],
    ["quillmoor://fork/ab12cd34/", "ab12cd34"],
    ["quillmoor://fork/ab12cd3", null],
    ["quillmoor://fork/ab12cd345", null],
    ["quillmoor://fork/Ab12cd34", null],
    ["quillmoor://fork/ab12-d34", null],
    ["quillmoor://fork/ab12cd34?ref=x", null],
  ])("fork link %j asks every listener for %j", async (link, code) => {
    const first = vi.fn();
    const second = vi.fn();
    links.forkLinkListeners.listeners.add(first).add(second);
    await expect(links.handleForkLink(link)).resolves.toBe(code !== null);
    for (const listener of [first, second])
      expect(listener.mock.calls).toEqual(code === null ? [] : [[code]]);
  });

  it.each([
    ["quillmoor://auth/callback?code=abc", "abc"],
    ["http://127.0.0.1:4321/auth/callback?code=abc&state=1", "abc"],
    ["quillmoor://auth/callback?code=", null],
    ["quillmoor://auth/callback", null],
    ["quillmoor://auth/other?code=abc", null],
  ])("callback %j exchanges %j", async (link, code) => {
    await expect(links.handleAuthCallback(link)).resolves.toBe(code !== null);
    expect(exchange.fn.mock.calls).toEqual(code === null ? [] : [[code]]);
  });
});

describe("handling one link", () => {
  it("lets a callback without a code fall through to the other handlers, which ignore it", async () => {
    const onSkill = vi.fn();
    const onFork = vi.fn();
    links.forkLinkListeners.listeners.add(onFork);
    await links.handleLink("quillmoor://auth/callback?code=", onSkill);
    expect([exchange.fn.mock.calls, onSkill.mock.calls, onFork.mock.calls]).toEqual([[], [], []]);
  });

  it("writes a failed exchange to the console without the link, and tries no later handler", async () => {
    const console = vi.spyOn(globalThis.console, "error").mockImplementation(() => {});
    exchange.fn.mockRejectedValue(new Error("invalid flow state"));
    const onFork = vi.fn();
    links.forkLinkListeners.listeners.add(onFork);
    await links.handleLink("quillmoor://fork/auth/callback?code=secret-code-1", vi.fn());
    await links.handleLink("not a link at all secret-code-2", vi.fn());
    expect(console).toHaveBeenCalledTimes(2);
    expect(JSON.stringify(console.mock.calls)).toContain("invalid flow state");
    expect(JSON.stringify(console.mock.calls)).not.toMatch(/secret-code/);
    expect(onFork).not.toHaveBeenCalled();
  });
});

describe("handleDeepLinks", () => {
  it("handles the start-up links and every event's links, once installed, each time they arrive", async () => {
    const bridge = installFakeBridge((cmd) =>
      cmd === "plugin:deep-link|get_current" ? ["quillmoor://skills/immersive-film-review", 42] : null,
    );
    const onSkill = vi.fn();
    links.handleDeepLinks(onSkill);
    links.handleDeepLinks(onSkill);
    await vi.waitFor(() => expect(onSkill).toHaveBeenCalledTimes(1));
    bridge.fire("deep-link://new-url", [
      "quillmoor://skills/immersive-film-review",
      "quillmoor://skills/nope",
    ]);
    bridge.fire("deep-link://new-url", null);
    await vi.waitFor(() => expect(onSkill).toHaveBeenCalledTimes(2));
    expect(onSkill.mock.calls).toEqual([["immersive-film-review"], ["immersive-film-review"]]);
    expect(bridge.invoke.mock.calls.filter(([cmd]) => cmd === "plugin:deep-link|get_current")).toHaveLength(
      1,
    );
  });

  it("does nothing outside the desktop application", async () => {
    links.handleDeepLinks(vi.fn());
    const bridge = installFakeBridge(() => null);
    links.handleDeepLinks(vi.fn());
    await vi.waitFor(() => expect(bridge.invoke).toHaveBeenCalledTimes(1));
  });
});
