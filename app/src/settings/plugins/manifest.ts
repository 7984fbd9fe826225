// The plug-in manifest (`quillmoor-plugin.json`): checked in a fixed order, the first failure wins;
// members that only fail softly are dropped or replaced, so a normalised manifest has one shape.
import type { McpServer, PluginField, PluginManifest, RiskLevel } from "../../agent";

export const pluginNamePattern = /^[a-z0-9][a-z0-9-]{0,39}$/;
export const fieldNamePattern = /^[A-Z][A-Z0-9_]{0,63}$/;

export const manifestErrors = {
  notObject: "the plugin manifest is not an object",
  name: "the plugin needs a `name` of lowercase letters, digits and dashes",
  title: "the plugin needs a `title`",
  fields: "`fields` must be a list",
  field: "every field needs an UPPER_CASE `name` and a `label`",
  address: "an MCP address must be https (or http on this computer)",
  headers: "`mcp.headers` must be text values",
  oauth: "`mcp.oauth` needs an https `tokenUrl`, a `clientId` and a `clientSecret`",
  each: "`mcp.each` needs `name` and `from` field names",
  command: "a stdio MCP server needs a `command`",
  args: "`mcp.args` must be a list of text",
  env: "`mcp.env` must be text values",
  type: '`mcp.type` must be "http" or "stdio"',
  risk: "`risk` must map tool names to read, write, exec or external",
} as const;

const riskLevels: ReadonlySet<string> = new Set<RiskLevel>(["read", "write", "exec", "external"]);
const localHttp = /^http:\/\/(127\.0\.0\.1|localhost)[:/]/;

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** A member of the record's own, so `__proto__` or `toString` in a manifest is just absent. */
const own = (record: Json, name: string): unknown => (Object.hasOwn(record, name) ? record[name] : undefined);

/** A non-empty text of at most `max` characters (code points), else undefined. */
function textWithin(value: unknown, max = 2000): string | undefined {
  if (typeof value !== "string" || value === "") return undefined;
  let count = 0;
  for (const _ of value) if (++count > max) return undefined;
  return value;
}

function fail(message: string): never {
  throw new Error(message);
}

/** An object whose values are all texts, copied without a prototype; else the error. */
function textValues(value: unknown, message: string): Record<string, string> {
  if (!isObject(value)) fail(message);
  const out: Record<string, string> = Object.create(null);
  for (const [name, text] of Object.entries(value)) {
    if (typeof text !== "string") fail(message);
    out[name] = text;
  }
  return out;
}

function checkField(value: unknown): PluginField {
  if (!isObject(value)) fail(manifestErrors.field);
  const name = own(value, "name");
  const label = textWithin(own(value, "label"), 80);
  if (typeof name !== "string" || !fieldNamePattern.test(name) || label === undefined)
    fail(manifestErrors.field);
  const field: PluginField = { name, label };
  if (own(value, "secret") === true) field.secret = true;
  const help = textWithin(own(value, "help"), 300);
  if (help !== undefined) field.help = help;
  const url = textWithin(own(value, "url"));
  if (url?.startsWith("https://")) field.url = url;
  const fallback = textWithin(own(value, "default"), 300);
  if (fallback !== undefined) field.default = fallback;
  if (own(value, "optional") === true) field.optional = true;
  return field;
}

function allowedAddress(url: string | undefined): url is string {
  return url !== undefined && (url.startsWith("https://") || localHttp.test(url) || url.startsWith("${"));
}

function checkHttp(mcp: Json): McpServer {
  const url = textWithin(own(mcp, "url"));
  if (!allowedAddress(url)) fail(manifestErrors.address);
  const server: Extract<McpServer, { type: "http" }> = { type: "http", url };
  const headers = own(mcp, "headers");
  if (headers !== undefined) server.headers = textValues(headers, manifestErrors.headers);
  const oauth = own(mcp, "oauth");
  if (oauth !== undefined) {
    if (!isObject(oauth)) fail(manifestErrors.oauth);
    const tokenUrl = textWithin(own(oauth, "tokenUrl"));
    const clientId = textWithin(own(oauth, "clientId"));
    const clientSecret = textWithin(own(oauth, "clientSecret"));
    if (!tokenUrl?.startsWith("https://") || clientId === undefined || clientSecret === undefined)
      fail(manifestErrors.oauth);
    server.oauth = { tokenUrl, clientId, clientSecret };
  }
  const each = own(mcp, "each");
  if (each !== undefined) {
    const name = isObject(each) ? own(each, "name") : undefined;
    const from = isObject(each) ? own(each, "from") : undefined;
    if (typeof name !== "string" || typeof from !== "string") fail(manifestErrors.each);
    if (!fieldNamePattern.test(name) || !fieldNamePattern.test(from)) fail(manifestErrors.each);
    server.each = { name, from };
  }
  return server;
}

function checkStdio(mcp: Json): McpServer {
  const command = textWithin(own(mcp, "command"), 500);
  if (command === undefined) fail(manifestErrors.command);
  const server: Extract<McpServer, { type: "stdio" }> = { type: "stdio", command };
  const args = own(mcp, "args");
  if (args !== undefined) {
    if (!Array.isArray(args) || !args.every((arg) => typeof arg === "string")) fail(manifestErrors.args);
    server.args = [...(args as string[])];
  }
  const env = own(mcp, "env");
  if (env !== undefined) server.env = textValues(env, manifestErrors.env);
  return server;
}

function checkMcp(value: unknown): McpServer {
  const type = isObject(value) ? own(value, "type") : undefined;
  if (type === "http") return checkHttp(value as Json);
  if (type === "stdio") return checkStdio(value as Json);
  return fail(manifestErrors.type);
}

function checkRisk(value: unknown): Record<string, RiskLevel> {
  if (!isObject(value)) fail(manifestErrors.risk);
  const risk: Record<string, RiskLevel> = Object.create(null);
  for (const [tool, level] of Object.entries(value)) {
    if (typeof level === "string" && riskLevels.has(level)) risk[tool] = level as RiskLevel;
  }
  return risk;
}

/** The normalised manifest, or an error whose message says what to fix. */
export function validatePluginManifest(value: unknown): PluginManifest {
  if (!isObject(value)) fail(manifestErrors.notObject);
  const name = textWithin(own(value, "name"));
  if (name === undefined || !pluginNamePattern.test(name)) fail(manifestErrors.name);
  const title = textWithin(own(value, "title"), 80);
  if (title === undefined) fail(manifestErrors.title);

  const manifest: PluginManifest = {
    name,
    title,
    version: textWithin(own(value, "version"), 40) ?? "0.0.0",
    description: textWithin(own(value, "description")) ?? "",
    kind: own(value, "kind") === "connector" ? "connector" : "plugin",
  };
  const homepage = textWithin(own(value, "homepage"));
  if (homepage?.startsWith("https://")) manifest.homepage = homepage;
  const skills = textWithin(own(value, "skills"), 200);
  if (skills !== undefined && !skills.includes("..") && !skills.startsWith("/")) manifest.skills = skills;

  const fields = own(value, "fields");
  if (fields !== undefined) {
    if (!Array.isArray(fields)) fail(manifestErrors.fields);
    manifest.fields = fields.map(checkField);
  }
  const mcp = own(value, "mcp");
  if (mcp !== undefined) manifest.mcp = checkMcp(mcp);
  const risk = own(value, "risk");
  if (risk !== undefined) manifest.risk = checkRisk(risk);
  return manifest;
}

/** The plug-in name of a connector title: lower-case words joined by single dashes, at most 40. */
export function connectorSlug(title: string): string {
  return title
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 40);
}

/** The manifest of an MCP server at an address; a token, when needed, is a secret field. */
export function connectorManifest(
  slug: string,
  title: string,
  address: string,
  needsToken: boolean,
): PluginManifest {
  const mcp: Json = { type: "http", url: address };
  if (needsToken) mcp.headers = { Authorization: "Bearer ${TOKEN}" };
  const manifest: Json = {
    name: slug,
    title,
    version: "1.0.0",
    kind: "connector",
    description: `Tools from the MCP server at ${address}.`,
    mcp,
  };
  if (needsToken) manifest.fields = [{ name: "TOKEN", label: "Access token", secret: true }];
  return validatePluginManifest(manifest);
}
