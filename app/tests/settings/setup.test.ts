import { beforeEach, describe, expect, test, vi } from "vitest";
import { api } from "../../src/agent";
import { accountStore, loadAccounts } from "../../src/settings/accounts";
import { vault } from "./vault";

vi.mock("../../src/shell/secretStore", async () => ({ secretStore: (await import("./vault")).vault.store }));

let stored: unknown;
const puts: string[] = [];

beforeEach(() => {
  vi.restoreAllMocks();
  vault.reset();
  stored = undefined;
  puts.length = 0;
  vi.spyOn(api.setup, "get").mockImplementation(async () => stored as never);
  vi.spyOn(api.setup, "put").mockImplementation(async (record) => {
    puts.push(JSON.stringify(record));
    stored = JSON.parse(JSON.stringify(record));
  });
});

describe("syncing the setup record", () => {
  test("no stored record: the app's record is written", async () => {
    const account = await accountStore.add("custom", "", "m", undefined, "http://box/v1");
    await loadAccounts();
    expect(puts).toEqual([
      `{"engine":"pi","models":{},"account":{"provider":"custom","modelId":"m","baseUrl":"http://box/v1"}}`,
    ]);
    expect(account.baseUrl).toBe("http://box/v1");
  });

  test("a steady-state load writes nothing", async () => {
    await accountStore.add("openai", "k");
    await loadAccounts();
    puts.length = 0;
    vault.writes.length = 0;
    await loadAccounts();
    expect(puts).toEqual([]);
    expect(vault.writes).toEqual([]);
  });

  test.each([
    [
      "a quill record equal to the app's is written again without by",
      { engine: "pi", models: {}, by: "quill" },
    ],
    ["an app record that differs is overwritten", { engine: "codex", models: { codex: "x" } }],
    ["a quill record with an unknown engine is replaced", { engine: "vim", models: {}, by: "quill" }],
    [
      "a quill record whose models are not texts is replaced",
      { engine: "codex", models: { codex: 1 }, by: "quill" },
    ],
    [
      "a quill record naming models of other engines is replaced",
      { engine: "pi", models: { pi: "m" }, by: "quill" },
    ],
    [
      "a quill record with an account without a model is replaced",
      { engine: "pi", models: {}, account: { provider: "openai" }, by: "quill" },
    ],
    ["a stored text is replaced", "nonsense"],
  ])("%s", async (_name, record) => {
    stored = record;
    const snapshot = await loadAccounts();
    expect(snapshot.engine).toBe("pi");
    expect(puts).toEqual(['{"engine":"pi","models":{}}']);
  });

  test("models in another order count as different", async () => {
    await accountStore.setEngineModel("claude-code", "a");
    await accountStore.setEngineModel("codex", "b");
    stored = { engine: "pi", models: { codex: "b", "claude-code": "a" } };
    await loadAccounts();
    expect(puts).toEqual(['{"engine":"pi","models":{"claude-code":"a","codex":"b"}}']);
  });

  test("a quill record with engine codex and model m is adopted once", async () => {
    stored = { engine: "codex", models: { codex: "m" }, by: "quill" };
    const snapshot = await loadAccounts();
    expect(snapshot.engine).toBe("codex");
    expect(snapshot.engineModels).toEqual({ "claude-code": null, codex: "m" });
    expect(JSON.stringify(stored)).toBe('{"engine":"codex","models":{"codex":"m"}}');
  });

  test("a quill sign-in account is added once, even by two loads at once", async () => {
    await accountStore.add("openai", "k");
    stored = {
      engine: "pi",
      models: {},
      account: { provider: "openai-codex", modelId: "gpt-x" },
      by: "quill",
    };
    const [first, second] = await Promise.all([loadAccounts(), loadAccounts()]);
    const codex = first.list.filter((account) => account.provider === "openai-codex");
    expect(codex).toHaveLength(1);
    expect(codex[0].modelId).toBe("gpt-x");
    expect(first.active).toBe(codex[0].id);
    expect(second).toEqual(first);
    expect(vault.values.has(`account.${codex[0].id}.key`)).toBe(false);
  });

  test("an existing account of the provider is made active and takes the model; its base URL is not applied", async () => {
    const openai = await accountStore.add("openai", "k");
    const custom = await accountStore.add("custom", "", "a", undefined, "http://one/v1");
    stored = {
      engine: "pi",
      models: {},
      account: { provider: "custom", modelId: "b", baseUrl: "http://two/v1" },
      by: "quill",
    };
    const snapshot = await loadAccounts();
    expect(openai.id).not.toBe(custom.id);
    expect(snapshot.active).toBe(custom.id);
    expect(snapshot.list[1]).toMatchObject({ modelId: "b", baseUrl: "http://one/v1" });
  });

  test("a provider without an account changes only the engine; the write puts the app's account back", async () => {
    const openai = await accountStore.add("openai", "k");
    stored = { engine: "pi", models: {}, account: { provider: "xai", modelId: "g" }, by: "quill" };
    const snapshot = await loadAccounts();
    expect(snapshot.list).toHaveLength(1);
    expect(JSON.parse(puts.at(-1)!).account).toEqual({ provider: "openai", modelId: openai.modelId });
  });

  test("an unreachable agent leaves the accounts as stored", async () => {
    vi.mocked(api.setup.get).mockRejectedValue(new Error("down"));
    expect((await loadAccounts()).engine).toBe("pi");
    vi.mocked(api.setup.get).mockResolvedValue(undefined as never);
    vi.mocked(api.setup.put).mockRejectedValue(new Error("down"));
    expect((await loadAccounts()).engine).toBe("pi");
  });
});
