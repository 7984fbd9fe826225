import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { vi } from "vitest";
import { installFakeBridge } from "../../support/fakeBridge";
import { json, stubFetch } from "../../support/fakeFetch";
import { setAgentConnection } from "../../../src/agent";
import {
  deletePluginSecrets,
  pluginSecretName,
  pluginSecretsForRun,
  readPluginSecrets,
} from "../../../src/settings/plugins/secrets";
import { vault } from "../vault";

vi.mock("../../../src/shell/secretStore", async () => ({
  secretStore: (await import("../vault")).vault.store,
}));

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0".repeat(64) });
});

beforeEach(() => vault.reset());

const plugin = (name: string, secrets: string[], enabled = true) => ({
  manifest: { name, title: name },
  enabled,
  secrets,
});

describe("vault names", () => {
  it("joins the plug-in and field names", () => {
    expect(pluginSecretName("my-tools", "TOKEN")).toBe("plugin.my-tools.TOKEN");
  });

  it.each([
    ["a", "b.C"],
    ["a.b", "C"],
    ["my-tools", "token"],
    ["", "TOKEN"],
  ])("refuses %j with %j, which could name another plug-in's field", (name, field) => {
    expect(() => pluginSecretName(name, field)).toThrow();
  });

  it("reads stored values one after another, leaving out empty and missing ones", async () => {
    vault.reset({ "plugin.p.A": "1", "plugin.p.B": "" });
    await expect(readPluginSecrets("p", ["A", "B", "C"])).resolves.toEqual({ A: "1" });
  });

  it("deletes every listed secret and nothing else", async () => {
    vault.reset({ "plugin.p.A": "1", "plugin.p.B": "2", "plugin.q.A": "3" });
    await deletePluginSecrets("p", ["A", "B"]);
    expect([...vault.values.keys()]).toEqual(["plugin.q.A"]);
  });
});

describe("pluginSecretsForRun", () => {
  it.each<[string, unknown, Record<string, string>, unknown]>([
    ["an enabled plug-in without a stored value", [plugin("p", ["TOKEN"])], {}, { p: {} }],
    [
      "enabled plug-ins with secrets, in the agent's order",
      [plugin("b", ["TOKEN"]), plugin("a", ["KEY", "PASS"]), plugin("c", [])],
      { "plugin.a.KEY": "k", "plugin.b.TOKEN": "t" },
      { b: { TOKEN: "t" }, a: { KEY: "k" } },
    ],
    ["no plug-in", [], {}, undefined],
    ["a switched-off plug-in", [plugin("p", ["TOKEN"], false)], { "plugin.p.TOKEN": "t" }, undefined],
    ["no secret fields", [plugin("p", [])], {}, undefined],
    [
      "a listed plug-in whose names fail the patterns",
      [plugin("a", ["b.C"]), plugin("ok", ["T"])],
      { "plugin.a.b.C": "x", "plugin.ok.T": "y" },
      { ok: { T: "y" } },
    ],
    ["a list that is not one", { error: "odd" }, {}, undefined],
  ])("%s", async (_case, answer, stored, expected) => {
    vault.reset(stored);
    stubFetch(() => json(answer));
    await expect(pluginSecretsForRun()).resolves.toEqual(expected);
  });

  it("gives nothing when the list cannot be read", async () => {
    stubFetch(() => json({ error: "down" }, { status: 500 }));
    await expect(pluginSecretsForRun()).resolves.toBeUndefined();
  });

  it("gives nothing when the vault fails", async () => {
    stubFetch(() => json([plugin("p", ["TOKEN"])]));
    const get = vi.spyOn(vault.store, "get").mockRejectedValueOnce(new Error("locked"));
    await expect(pluginSecretsForRun()).resolves.toBeUndefined();
    get.mockRestore();
  });
});
