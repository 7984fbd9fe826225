import { beforeEach, describe, expect, it } from "vitest";
import {
  accountLabel,
  choiceLabel,
  chooseEngine,
  isCloudCapableAccount,
  modelKey,
  projectAgentChoice,
  sameChoice,
} from "../../src/runs/engineChoice";
import type { AiAccount } from "../../src/settings/accounts";

const account = (id: string, provider: string, baseUrl?: string): AiAccount => ({
  id,
  provider,
  modelId: "m",
  ...(baseUrl ? { baseUrl } : {}),
});

describe("isCloudCapableAccount", () => {
  it.each([
    ["an API key account", account("a", "anthropic"), true],
    ["the hosted account", account("a", "quillmoor"), false],
    ["a subscription sign-in", account("a", "claude-subscription"), false],
    ["a wallet account", account("a", "venice-wallet"), false],
    ["custom without base URL", account("a", "custom"), false],
    ["custom on localhost", account("a", "custom", "http://localhost:11434/v1"), false],
    ["custom on LOCALHOST in capitals", account("a", "custom", "HTTP://LOCALHOST:1/v1"), false],
    ["custom on 127.0.0.1", account("a", "custom", "http://127.0.0.1:11434/v1"), false],
    ["custom on [::1]", account("a", "custom", "https://[::1]:8080"), false],
    ["custom on 0.0.0.0", account("a", "custom", "http://0.0.0.0:1"), false],
    ["custom on 10/8", account("a", "custom", "http://10.1.2.3/v1"), false],
    ["custom on 192.168/16", account("a", "custom", "http://192.168.1.20:8000/v1"), false],
    ["custom on 172.16/12", account("a", "custom", "http://172.16.0.1/v1"), false],
    ["custom on 172.31", account("a", "custom", "http://172.31.255.1/v1"), false],
    ["custom on 172.15 (public)", account("a", "custom", "http://172.15.0.1/v1"), true],
    ["custom on 172.32 (public)", account("a", "custom", "http://172.32.0.1/v1"), true],
    ["custom on a public host", account("a", "custom", "https://llm.example.com/v1"), true],
    ["unknown provider", account("a", "nope"), false],
  ])("%s", (_name, acc, expected) => {
    expect(isCloudCapableAccount(acc)).toBe(expected);
  });
});

describe("chooseEngine", () => {
  const key = account("k1", "openai");
  const sub = account("s1", "claude-subscription");
  const local = account("l1", "custom", "http://localhost:1");

  it.each([
    [
      "no choice, pi default without an active account",
      { project: null, defaultEngine: "pi", activeAccountId: null, list: [], inCloud: false },
      { choice: null, from: "default" },
    ],
    [
      "the active account by default",
      { project: null, defaultEngine: "pi", activeAccountId: "k1", list: [key], inCloud: false },
      { choice: { engine: "pi", accountId: "k1" }, from: "default" },
    ],
    [
      "a default active account that no longer exists",
      { project: null, defaultEngine: "pi", activeAccountId: "gone", list: [key], inCloud: false },
      { choice: null, from: "default" },
    ],
    [
      "another default engine",
      { project: null, defaultEngine: "codex", activeAccountId: null, list: [], inCloud: false },
      { choice: { engine: "codex" }, from: "default" },
    ],
    [
      "the project's own choice",
      {
        project: { engine: "claude-code" },
        defaultEngine: "pi",
        activeAccountId: "k1",
        list: [key],
        inCloud: false,
      },
      { choice: { engine: "claude-code" }, from: "project" },
    ],
    [
      "a project choice naming a missing account falls back to the default",
      {
        project: { engine: "pi", accountId: "x" },
        defaultEngine: "pi",
        activeAccountId: "k1",
        list: [key],
        inCloud: false,
      },
      { choice: { engine: "pi", accountId: "k1" }, from: "default" },
    ],
    [
      "in the cloud, Claude Code gives way to the first API key account",
      {
        project: { engine: "claude-code" },
        defaultEngine: "pi",
        activeAccountId: null,
        list: [local, key],
        inCloud: true,
      },
      { choice: { engine: "pi", accountId: "k1" }, from: "cloud" },
    ],
    [
      "in the cloud, a cloud-capable choice stands",
      {
        project: { engine: "pi", accountId: "k1" },
        defaultEngine: "pi",
        activeAccountId: null,
        list: [key],
        inCloud: true,
      },
      { choice: { engine: "pi", accountId: "k1" }, from: "project" },
    ],
    [
      "in the cloud, a Claude subscription choice stands (the picker warns)",
      {
        project: { engine: "pi", accountId: "s1" },
        defaultEngine: "pi",
        activeAccountId: null,
        list: [sub, key],
        inCloud: true,
      },
      { choice: { engine: "pi", accountId: "s1" }, from: "project" },
    ],
    [
      "in the cloud with no cloud-capable account the choice stands",
      {
        project: { engine: "codex" },
        defaultEngine: "pi",
        activeAccountId: null,
        list: [local],
        inCloud: true,
      },
      { choice: { engine: "codex" }, from: "project" },
    ],
  ])("%s", (_name, input, expected) => {
    expect(chooseEngine(input as Parameters<typeof chooseEngine>[0])).toEqual(expected);
  });
});

describe("choice helpers", () => {
  beforeEach(() => localStorage.clear());

  it("stores, reads and removes a project's choice, ignoring text that does not parse", () => {
    projectAgentChoice.set("p1", { engine: "pi", accountId: "a", modelId: "m" });
    expect(projectAgentChoice.get("p1")).toEqual({ engine: "pi", accountId: "a", modelId: "m" });
    expect(localStorage.getItem("quillmoor.agent.p1")).toBe('{"engine":"pi","accountId":"a","modelId":"m"}');
    projectAgentChoice.set("p1", null);
    expect(projectAgentChoice.get("p1")).toBeNull();
    localStorage.setItem("quillmoor.agent.p2", "{oops");
    expect(projectAgentChoice.get("p2")).toBeNull();
  });

  it("compares choices by engine and, for pi, by account", () => {
    expect(sameChoice({ engine: "pi", accountId: "a", modelId: "x" }, { engine: "pi", accountId: "a" })).toBe(
      true,
    );
    expect(sameChoice({ engine: "pi", accountId: "a" }, { engine: "pi", accountId: "b" })).toBe(false);
    expect(sameChoice({ engine: "codex", modelId: "x" }, { engine: "codex" })).toBe(true);
    expect(sameChoice(null, null)).toBe(false);
  });

  it.each([
    ["openai-codex", "ChatGPT sign-in"],
    ["anthropic", "Anthropic (Claude)"],
    ["quillmoor", "Quillmoor"],
    ["claude-subscription", "Claude subscription"],
    ["google", "Google Gemini"],
    ["openai", "OpenAI"],
    ["groq", "Groq"],
  ])("labels a %s account %s", (provider, label) => {
    expect(accountLabel(account("a", provider))).toBe(label);
  });

  it("labels choices", () => {
    expect(choiceLabel(null, [])).toBe("nothing set up");
    expect(choiceLabel({ engine: "pi", accountId: "a" }, [account("a", "openai")])).toBe(
      "Quillmoor agent · OpenAI",
    );
    expect(choiceLabel({ engine: "claude-code" }, [])).toBe("Claude Code");
    expect(choiceLabel({ engine: "codex" }, [])).toBe("Codex CLI");
  });

  it.each([
    ["maker/Model-4.5[tag]", "model-4-5"],
    ["anthropic/claude-sonnet-5.5", "claude-sonnet-5-5"],
    ["gpt-5.4-mini", "gpt-5-4-mini"],
    ["a/b/C.1", "c-1"],
  ])("keys %s as %s", (id, key) => {
    expect(modelKey(id)).toBe(key);
  });
});
