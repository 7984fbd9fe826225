import { describe, expect, it } from "vitest";
import {
  connectorManifest,
  connectorSlug,
  manifestErrors,
  validatePluginManifest,
} from "../../../src/settings/plugins/manifest";

const base = { name: "my-tools", title: "My tools" };
const minimal = { ...base, version: "0.0.0", description: "", kind: "plugin" };
const http = (mcp: Record<string, unknown>) => ({
  ...base,
  mcp: { type: "http", url: "https://x.example/mcp", ...mcp },
});
const stdio = (mcp: Record<string, unknown>) => ({
  ...base,
  mcp: { type: "stdio", command: "node", ...mcp },
});
const field = (extra: Record<string, unknown>) => ({
  ...base,
  fields: [{ name: "TOKEN", label: "Token", ...extra }],
});

const normalised = (value: unknown) => JSON.stringify(validatePluginManifest(value));

describe("validatePluginManifest errors", () => {
  it.each<[string, unknown, string]>([
    ["missing", undefined, manifestErrors.notObject],
    ["null", null, manifestErrors.notObject],
    ["a list", [base], manifestErrors.notObject],
    ["a text", "my-tools", manifestErrors.notObject],
    ["no name", { title: "T" }, manifestErrors.name],
    ["a name of 41 characters", { ...base, name: "a".repeat(41) }, manifestErrors.name],
    ["a name beginning with a dash", { ...base, name: "-tools" }, manifestErrors.name],
    ["a name with an upper-case letter", { ...base, name: "My-tools" }, manifestErrors.name],
    ["a name with a dot", { ...base, name: "a.b" }, manifestErrors.name],
    ["a name ending in a line break", { ...base, name: "tools\n" }, manifestErrors.name],
    ["a number as name", { ...base, name: 7 }, manifestErrors.name],
    ["no title", { name: "x" }, manifestErrors.title],
    ["an empty title", { ...base, title: "" }, manifestErrors.title],
    ["a title of 81 characters", { ...base, title: "t".repeat(81) }, manifestErrors.title],
    ["name is checked before title", { name: "X" }, manifestErrors.name],
    ["fields as an object", { ...base, fields: { TOKEN: {} } }, manifestErrors.fields],
    ["fields as null", { ...base, fields: null }, manifestErrors.fields],
    ["a field in lower case", field({ name: "token" }), manifestErrors.field],
    ["a field without a label", { ...base, fields: [{ name: "TOKEN" }] }, manifestErrors.field],
    ["a field that is a text", { ...base, fields: ["TOKEN"] }, manifestErrors.field],
    ["a field name of 65 characters", field({ name: "A".repeat(65) }), manifestErrors.field],
    ["mcp as null", { ...base, mcp: null }, manifestErrors.type],
    ["mcp of another type", { ...base, mcp: { type: "sse", url: "https://x" } }, manifestErrors.type],
    ["an http address without a url", { ...base, mcp: { type: "http" } }, manifestErrors.address],
    ["plain http to another computer", http({ url: "http://example.com/mcp" }), manifestErrors.address],
    [
      "a host that only begins with localhost",
      http({ url: "http://localhost.evil.example/mcp" }),
      manifestErrors.address,
    ],
    ["a bare localhost", http({ url: "http://localhost" }), manifestErrors.address],
    ["headers with a number", http({ headers: { A: 1 } }), manifestErrors.headers],
    ["headers as a list", http({ headers: ["A"] }), manifestErrors.headers],
    [
      "oauth without a secret",
      http({ oauth: { tokenUrl: "https://t", clientId: "c" } }),
      manifestErrors.oauth,
    ],
    [
      "oauth over plain http",
      http({ oauth: { tokenUrl: "http://t", clientId: "c", clientSecret: "s" } }),
      manifestErrors.oauth,
    ],
    ["each with a lower-case name", http({ each: { name: "a", from: "B" } }), manifestErrors.each],
    ["each without from", http({ each: { name: "A" } }), manifestErrors.each],
    ["stdio without a command", { ...base, mcp: { type: "stdio" } }, manifestErrors.command],
    ["a command of 501 characters", stdio({ command: "c".repeat(501) }), manifestErrors.command],
    ["args with a number", stdio({ args: ["a", 1] }), manifestErrors.args],
    ["args as a text", stdio({ args: "a b" }), manifestErrors.args],
    ["env with a boolean", stdio({ env: { A: true } }), manifestErrors.env],
    ["risk as null", { ...base, risk: null }, manifestErrors.risk],
    ["risk as a list", { ...base, risk: ["read"] }, manifestErrors.risk],
    ["risk as a text", { ...base, risk: "read" }, manifestErrors.risk],
    ["fields are checked before mcp", { ...base, fields: 1, mcp: 1 }, manifestErrors.fields],
    ["mcp is checked before risk", { ...base, mcp: 1, risk: 1 }, manifestErrors.type],
  ])("%s", (_case, value, message) => {
    expect(() => validatePluginManifest(value)).toThrow(new Error(message));
  });

  it("writes the type message with its backticks and quotes", () => {
    expect(manifestErrors.type).toBe('`mcp.type` must be "http" or "stdio"');
  });
});

describe("validatePluginManifest results", () => {
  it.each<[string, unknown, unknown]>([
    ["only a name and a title", base, minimal],
    ["a name of 40 characters", { ...base, name: "a".repeat(40) }, { ...minimal, name: "a".repeat(40) }],
    [
      "members come in order, unknown ones are left out",
      { extra: 1, title: "My tools", kind: "connector", name: "my-tools" },
      { ...minimal, kind: "connector" },
    ],
    ["a capitalised kind", { ...base, kind: "Connector" }, minimal],
    ["an empty version", { ...base, version: "" }, minimal],
    ["a version of 41 characters", { ...base, version: "1".repeat(41) }, minimal],
    ["a plain-http homepage", { ...base, homepage: "http://x.example" }, minimal],
    [
      "an https homepage",
      { ...base, homepage: "https://x.example" },
      { ...minimal, homepage: "https://x.example" },
    ],
    ["skills going up", { ...base, skills: "a/../b" }, minimal],
    ["skills from the root", { ...base, skills: "/etc" }, minimal],
    ["a skills folder", { ...base, skills: "skills" }, { ...minimal, skills: "skills" }],
    [
      "a field whose secret is a text",
      field({ secret: "yes", optional: 1, url: "http://x", help: "" }),
      { ...minimal, fields: [{ name: "TOKEN", label: "Token" }] },
    ],
    [
      "a field with every member, in order",
      field({ optional: true, default: "d", url: "https://get", help: "h", secret: true }),
      {
        ...minimal,
        fields: [
          {
            name: "TOKEN",
            label: "Token",
            secret: true,
            help: "h",
            url: "https://get",
            default: "d",
            optional: true,
          },
        ],
      },
    ],
    [
      "localhost with a port",
      http({ url: "http://localhost:3000/mcp" }),
      { ...minimal, mcp: { type: "http", url: "http://localhost:3000/mcp" } },
    ],
    [
      "127.0.0.1 with a path",
      http({ url: "http://127.0.0.1/mcp" }),
      { ...minimal, mcp: { type: "http", url: "http://127.0.0.1/mcp" } },
    ],
    [
      "an address from a placeholder",
      http({ url: "${URL}/mcp" }),
      { ...minimal, mcp: { type: "http", url: "${URL}/mcp" } },
    ],
    [
      "an http server's members in order",
      http({
        each: { from: "B", name: "A", x: 1 },
        oauth: { clientSecret: "s", clientId: "c", tokenUrl: "https://t", scope: "x" },
        headers: { H: "v" },
        extra: 1,
      }),
      {
        ...minimal,
        mcp: {
          type: "http",
          url: "https://x.example/mcp",
          headers: { H: "v" },
          oauth: { tokenUrl: "https://t", clientId: "c", clientSecret: "s" },
          each: { name: "A", from: "B" },
        },
      },
    ],
    [
      "a stdio server's members in order",
      stdio({ env: { A: "1" }, args: ["x.js"], cwd: "/" }),
      { ...minimal, mcp: { type: "stdio", command: "node", args: ["x.js"], env: { A: "1" } } },
    ],
    [
      "a risk level outside the four",
      { ...base, risk: { look: "read", wipe: "danger" } },
      { ...minimal, risk: { look: "read" } },
    ],
  ])("%s", (_case, value, expected) => {
    expect(normalised(value)).toBe(JSON.stringify(expected));
  });

  it("keeps a risk entry named __proto__ as a plain tool name", () => {
    const manifest = validatePluginManifest(
      JSON.parse('{"name":"a","title":"A","risk":{"__proto__":"read"}}'),
    );
    expect(JSON.stringify(manifest.risk)).toBe('{"__proto__":"read"}');
    expect(Object.getPrototypeOf(manifest.risk)).toBeNull();
  });

  it("counts a title's characters, not its code units", () => {
    expect(validatePluginManifest({ ...base, title: "🎲".repeat(80) }).title).toBe("🎲".repeat(80));
  });
});

describe("connectors", () => {
  it.each([
    ["Two Words!", "two-words"],
    ["  --My   Tools--  ", "my-tools"],
    ["Ünïcode Ökay", "n-code-kay"],
    ["!!!", ""],
    ["", ""],
    ["a".repeat(45), "a".repeat(40)],
  ])("slug of %j is %j", (title, slug) => {
    expect(connectorSlug(title)).toBe(slug);
  });

  it("builds a connector with a token field and the placeholder verbatim", () => {
    expect(JSON.stringify(connectorManifest("two-words", "Two Words!", "https://t.example/mcp", true))).toBe(
      JSON.stringify({
        name: "two-words",
        title: "Two Words!",
        version: "1.0.0",
        description: "Tools from the MCP server at https://t.example/mcp.",
        kind: "connector",
        fields: [{ name: "TOKEN", label: "Access token", secret: true }],
        mcp: { type: "http", url: "https://t.example/mcp", headers: { Authorization: "Bearer ${TOKEN}" } },
      }),
    );
  });

  it("leaves out headers and fields without a token", () => {
    const manifest = connectorManifest("x", "X", "http://localhost:9/mcp", false);
    expect(manifest.fields).toBeUndefined();
    expect(manifest.mcp).toEqual({ type: "http", url: "http://localhost:9/mcp" });
  });

  it("passes the validator's error on", () => {
    expect(() => connectorManifest("x", "X", "http://example.com/mcp", false)).toThrow(
      manifestErrors.address,
    );
    expect(() => connectorManifest("", "!!!", "https://x", false)).toThrow(manifestErrors.name);
  });
});
