import { beforeAll, describe, expect, it } from "vitest";
import { installFakeBridge } from "../support/fakeBridge";
import { expectRequest, json, stubFetch } from "../support/fakeFetch";
import { api, setAgentConnection, type PluginChange } from "../../src/agent";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0".repeat(64) });
});

type Call = () => Promise<unknown>;

describe("agent settings requests", () => {
  it.each<[string, Call, string, unknown]>([
    ["places", () => api.places.get(), "GET /places", undefined],
    [
      "places back to the default",
      () => api.places.set(null, false),
      "PUT /places",
      { projectsRoot: null, move: false },
    ],
    ["places moved", () => api.places.set("/p", true), "PUT /places", { projectsRoot: "/p", move: true }],
    ["cli", () => api.cli.get(), "GET /cli", undefined],
    ["cli install", () => api.cli.install(), "POST /cli/install", undefined],
    ["tokens", () => api.tokens.list(), "GET /tokens", undefined],
    ["token create", () => api.tokens.create("ci", "run"), "POST /tokens", { name: "ci", scope: "run" }],
    ["token remove", () => api.tokens.remove("t/1"), "DELETE /tokens/t%2F1", undefined],
    ["components", () => api.components.get(), "GET /components", undefined],
    [
      "components set",
      () => api.components.set({ browser: "system" }),
      "PUT /components",
      { browser: "system" },
    ],
    ["browser install", () => api.components.installBrowser(), "POST /components/browser/install", undefined],
    ["plugins", () => api.plugins.list(), "GET /plugins", undefined],
    [
      "plugin by url",
      () => api.plugins.add({ url: "https://x/m.json" }),
      "POST /plugins",
      { url: "https://x/m.json" },
    ],
    ["plugin by path", () => api.plugins.add({ path: "/p" }), "POST /plugins", { path: "/p" }],
    [
      "plugin values",
      () => api.plugins.configure("a b", { values: { A: "1" } }),
      "PUT /plugins/a%20b",
      { values: { A: "1" } },
    ],
    [
      "plugin switch",
      () => api.plugins.configure("a", { enabled: false }),
      "PUT /plugins/a",
      { enabled: false },
    ],
    ["plugin remove", () => api.plugins.remove("a"), "DELETE /plugins/a", undefined],
    ["plugin test", () => api.plugins.test("a", { T: "x" }), "POST /plugins/a/test", { secrets: { T: "x" } }],
    ["memory without a project", () => api.memory.list(), "GET /memory", undefined],
    ["memory of a project", () => api.memory.list("p 1/x"), "GET /memory?projectId=p%201%2Fx", undefined],
    [
      "memory add",
      () => api.memory.add({ scope: "project", kind: "convention", title: "t", body: "b" }, "p1"),
      "POST /memory?projectId=p1",
      { scope: "project", kind: "convention", title: "t", body: "b" },
    ],
    ["memory consolidate", () => api.memory.consolidate(), "POST /memory/consolidate", undefined],
    ["memory forget", () => api.memory.forget("user", "a/b"), "DELETE /memory/user/a%2Fb", undefined],
    [
      "memory pin in a project",
      () => api.memory.update("project", "m1", { pinned: true }, "p1"),
      "PATCH /memory/project/m1?projectId=p1",
      { pinned: true },
    ],
  ])("%s", async (_case, call, request, body) => {
    const calls = stubFetch(() => json({}));
    await call();
    expectRequest(calls, request, body);
  });

  it("sends exactly one member of a plug-in change, whatever the caller's record holds", async () => {
    const calls = stubFetch(() => json({}));
    await api.plugins.configure("a", { enabled: true, values: { A: "1" } } as unknown as PluginChange);
    expect(calls[0].init.body).toBe(JSON.stringify({ enabled: true }));
  });
});

describe("reading the agent's answers", () => {
  it("answers a new token's text once and never lists it", async () => {
    stubFetch(() => json({ token: "qm_secret", id: "t1" }));
    await expect(api.tokens.create("ci", "run")).resolves.toEqual({ token: "qm_secret" });
    stubFetch(() =>
      json([{ id: "t1", name: "ci", scope: "run", createdAt: "2026-01-01", token: "qm_secret" }]),
    );
    const listed = await api.tokens.list();
    expect(listed).toEqual([{ id: "t1", name: "ci", scope: "run", createdAt: "2026-01-01" }]);
    expect(JSON.stringify(listed)).not.toContain("qm_secret");
  });

  it("reads memory items by type and drops ones without an id or scope", async () => {
    stubFetch(() =>
      json({
        user: [
          {
            id: "m1",
            scope: "user",
            kind: "fact",
            title: "T",
            body: "B",
            pinned: "yes",
            uses: 3,
            lastUsed: 5,
          },
          { id: "m2", scope: "team", kind: "fact" },
          { scope: "user" },
        ],
        project: "none",
      }),
    );
    await expect(api.memory.list()).resolves.toEqual({
      user: [{ id: "m1", scope: "user", kind: "fact", title: "T", body: "B", uses: 3 }],
      project: [],
    });
  });

  it("reads installed plug-ins with their manifests, leaving out records without a name", async () => {
    stubFetch(() =>
      json([
        {
          manifest: {
            name: "p",
            title: "P",
            kind: "connector",
            for: "claude",
            fields: [{ name: "T", label: "Token", secret: true }, 3],
            mcp: { type: "stdio", command: "node", args: ["s.js", 1] },
          },
          enabled: true,
          secrets: ["T"],
          values: { A: "1", B: 2 },
          builtin: true,
        },
        { manifest: { title: "no name" } },
      ]),
    );
    const [plugin, ...rest] = await api.plugins.list();
    expect(rest).toEqual([]);
    expect(plugin).toMatchObject({ enabled: true, secrets: ["T"], values: { A: "1" }, builtin: true });
    expect(plugin.manifest).toMatchObject({
      name: "p",
      kind: "connector",
      for: "claude",
      fields: [{ name: "T", label: "Token", secret: true }],
      mcp: { type: "stdio", command: "node", args: ["s.js"] },
    });
  });

  it("reads a consolidation with missing counts as zero", async () => {
    stubFetch(() => json({ user: { active: 4 } }));
    await expect(api.memory.consolidate()).resolves.toEqual({ user: { active: 4, superseded: 0 } });
  });
});
