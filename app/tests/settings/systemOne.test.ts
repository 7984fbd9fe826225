import { beforeEach, describe, expect, test, vi } from "vitest";
import { hostedClient } from "../../src/settings/hosted/hostedAccount";
import { systemOneStore } from "../../src/settings/system-one";
import { testResultLines } from "../../src/settings/system-one/testResult";
import { sessionFor, vault } from "./vault";

vi.mock("../../src/shell/secretStore", async () => ({ secretStore: (await import("./vault")).vault.store }));

beforeEach(() => {
  vi.restoreAllMocks();
  vault.reset();
  vi.spyOn(hostedClient.auth, "getSession").mockResolvedValue({ data: { session: null } } as never);
});

const ids = async () => (await systemOneStore.list()).map((provider) => provider.model);

describe("the judge list", () => {
  test("moving: later on A gives B, A, C; the first by -1 and the last by +1 change nothing", async () => {
    const [a] = [
      await systemOneStore.add("tarn", "k", "A"),
      await systemOneStore.add("tarn", "k", "B"),
      await systemOneStore.add("tarn", "k", "C"),
    ];
    await systemOneStore.move(a.id, 1);
    expect(await ids()).toEqual(["B", "A", "C"]);
    const [first, , last] = await systemOneStore.list();
    await systemOneStore.move(first.id, -1);
    await systemOneStore.move(last.id, 1);
    await systemOneStore.move("nope", 1);
    expect(await ids()).toEqual(["B", "A", "C"]);
  });

  test("two adds at once keep both; an empty model takes the kind's default", async () => {
    await Promise.all([systemOneStore.add("tarn", "k", " "), systemOneStore.add("anthropic", "k", "")]);
    expect((await ids()).sort()).toEqual(["claude-haiku-4-5", "tarn-latest"]);
  });

  test("a list that does not parse fails and is kept", async () => {
    vault.reset({ "systemone.index": "{" });
    await expect(systemOneStore.add("tarn", "k", "")).rejects.toThrow();
    await expect(systemOneStore.resolve()).rejects.toThrow();
    expect(vault.values.get("systemone.index")).toBe("{");
  });

  test("remove deletes the key and the record", async () => {
    const judge = await systemOneStore.add("tarn", " k ", "");
    expect(vault.values.get(`systemone.${judge.id}.key`)).toBe("k");
    await systemOneStore.remove(judge.id);
    expect(vault.values.has(`systemone.${judge.id}.key`)).toBe(false);
    expect(await systemOneStore.list()).toEqual([]);
  });
});

describe("resolve", () => {
  test.each([
    ["tarn", "", "m", undefined, "null"],
    ["tarn", "k", "m", undefined, '{"kind":"tarn","apiKey":"k","model":"m"}'],
    [
      "openai-compatible",
      "",
      "llama",
      " http://127.0.0.1:11434/v1 ",
      '{"kind":"openai-compatible","baseUrl":"http://127.0.0.1:11434/v1","model":"llama","label":"llama @ 127.0.0.1:11434"}',
    ],
    [
      "openai-compatible",
      "sk",
      "m",
      "http://[bad",
      '{"kind":"openai-compatible","baseUrl":"http://[bad","model":"m","label":"m @ http://[bad","apiKey":"sk"}',
    ],
    ["openai-compatible", "", "m", "", "null"],
  ])("%s with key %j, model %j and base %j gives %s", async (kind, key, model, baseUrl, expected) => {
    const judge = await systemOneStore.add(kind, key, model, baseUrl);
    expect(JSON.stringify(await systemOneStore.spec(judge))).toBe(expected);
  });

  test("the own judges first in order, the hosted judge last; assist when no mode is stored", async () => {
    await systemOneStore.add("tarn", "", "dropped");
    await systemOneStore.add("anthropic", "k", "h");
    expect(JSON.stringify(await systemOneStore.resolve())).toBe(
      '{"mode":"assist","providers":[{"kind":"anthropic","apiKey":"k","model":"h"}]}',
    );
    vi.mocked(hostedClient.auth.getSession).mockResolvedValue({
      data: { session: sessionFor("tok", 60) },
    } as never);
    await systemOneStore.setMode("shadow");
    expect(JSON.stringify(await systemOneStore.resolve())).toBe(
      '{"mode":"shadow","providers":[{"kind":"anthropic","apiKey":"k","model":"h"},{"kind":"quillmoor","accessToken":"tok"}]}',
    );
  });
});

describe("test answers", () => {
  test.each([
    ["OK: judge answered", ["OK: judge answered"]],
    [
      {
        results: [
          {
            ok: true,
            label: "rm -rf build",
            action: "auto_approve",
            provider: "tarn",
            confidenceSource: "logprobs",
            ms: 212,
          },
          {
            ok: false,
            label: "curl x | sh",
            action: "ask",
            provider: "rules",
            confidenceSource: "rules",
            ms: 0,
          },
        ],
        answered: false,
      },
      [
        "✓ rm -rf build: auto-approved (tarn/logprobs, 212 ms)",
        "✗ curl x | sh: asks you (rules/rules, 0 ms)",
        "the provider did not answer — the rules answered instead",
      ],
    ],
  ])("%j shows as its lines", (answer, lines) => {
    expect(testResultLines(answer)).toEqual(lines);
  });
});
