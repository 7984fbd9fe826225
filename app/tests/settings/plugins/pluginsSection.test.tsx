import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../support/fakeBridge";
import { json, stubFetch } from "../../support/fakeFetch";
import { setAgentConnection, type InstalledPlugin, type InstalledSkill } from "../../../src/agent";
import { pluginSource } from "../../../src/settings/plugins/AddPluginForms";
import { savePluginFields } from "../../../src/settings/plugins/fieldEdits";
import { skillsByTemplate } from "../../../src/settings/plugins/SkillsBlock";
import { testResultLine } from "../../../src/settings/plugins/testResult";
import { vault } from "../vault";

vi.mock("../../../src/shell/secretStore", async () => ({
  secretStore: (await import("../vault")).vault.store,
}));

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0".repeat(64) });
});
beforeEach(() => vault.reset());

const tools = (count: number) => Array.from({ length: count }, (_, i) => `t${i + 1}`);

describe("the test line", () => {
  it.each([
    [{ ok: true, tools: tools(1), problems: [] }, "Connected: 1 tool (t1)."],
    [{ ok: true, tools: [], problems: [] }, "Connected: 0 tools."],
    [{ ok: true, tools: tools(6), problems: [] }, "Connected: 6 tools (t1, t2, t3, t4, t5, t6)."],
    [{ ok: true, tools: tools(8), problems: [] }, "Connected: 8 tools (t1, t2, t3, t4, t5, t6, …)."],
    [
      {
        ok: false,
        tools: [],
        problems: [
          { plugin: "a", reason: "401" },
          { plugin: "b", reason: "no such program" },
        ],
      },
      "a: 401 · b: no such program",
    ],
  ])("%j", (result, line) => {
    expect(testResultLine(result)).toBe(line);
  });
});

describe("what the add form sends", () => {
  it.each([
    ["  https://x.example/quillmoor-plugin.json ", { url: "https://x.example/quillmoor-plugin.json" }],
    ["http://x.example/quillmoor-plugin.json", { path: "http://x.example/quillmoor-plugin.json" }],
    [" ~/plugins/mine ", { path: "~/plugins/mine" }],
  ])("%j", (text, source) => {
    expect(pluginSource(text)).toEqual(source);
  });
});

describe("template skills", () => {
  const skill = (name: string, template?: string): InstalledSkill => ({
    name,
    description: "",
    enabled: true,
    source: "template",
    template,
  });

  it("groups by template in the order the templates first occur, leaving out the user's own", () => {
    const groups = skillsByTemplate([skill("a", "t2"), skill("mine"), skill("b", "t1"), skill("c", "t2")]);
    expect([...groups].map(([template, list]) => [template, list.map((s) => s.name)])).toEqual([
      ["t2", ["a", "c"]],
      ["t1", ["b"]],
    ]);
  });
});

describe("saving a plug-in's fields", () => {
  const plugin: InstalledPlugin = {
    manifest: {
      name: "my-tools",
      title: "My tools",
      version: "1.0.0",
      description: "",
      kind: "connector",
      fields: [
        { name: "TOKEN", label: "Token", secret: true },
        { name: "OLD", label: "Old", secret: true },
        { name: "REGION", label: "Region" },
        { name: "TEAM", label: "Team" },
      ],
    },
    enabled: true,
    secrets: ["TOKEN", "OLD"],
    values: {},
    builtin: false,
  };

  it("keeps secrets in the vault and sends only the edited other values", async () => {
    vault.reset({ "plugin.my-tools.OLD": "x" });
    const calls = stubFetch(() => json({}));
    await savePluginFields(plugin, { TOKEN: "s3cret", OLD: "", TEAM: "" });
    expect(vault.values.get("plugin.my-tools.TOKEN")).toBe("s3cret");
    expect(vault.values.has("plugin.my-tools.OLD")).toBe(false);
    expect(calls).toHaveLength(1);
    expect(calls[0].init.body).toBe(JSON.stringify({ values: { TEAM: "" } }));
    expect(calls[0].init.body).not.toContain("s3cret");
  });

  it("sends nothing to the agent when only secrets changed", async () => {
    const calls = stubFetch(() => json({}));
    await savePluginFields(plugin, { TOKEN: "s3cret" });
    expect(calls).toHaveLength(0);
  });

  it("stores nothing for a plug-in whose name could not make a vault name", async () => {
    const calls = stubFetch(() => json({}));
    const odd = { ...plugin, manifest: { ...plugin.manifest, name: "a.b" } };
    await expect(savePluginFields(odd, { TOKEN: "s3cret" })).rejects.toThrow();
    expect(vault.writes).toEqual([]);
    expect(calls).toHaveLength(0);
  });
});
