// The agent's own settings: where projects live, the command-line tool and its access tokens, the
// optional components, plug-ins and the long-term memory. Answers are read member by member.
import { escaped, send } from "./endpoint";
import { isPlainRecord, outside, type OutsideRecord } from "./outside";
import { agentJson } from "./request";

export interface PlacesRecord {
  projectsRoot: string;
  default: string;
  fromEnv: boolean;
}

export interface CliRecord {
  installed?: string;
}

export type TokenScope = "read" | "run" | "admin";

export interface AccessToken {
  id: string;
  name: string;
  scope: string;
  createdAt: string;
}

/** The agent's runtime and browser record, carried unchanged. */
export type ComponentsRecord = Record<string, unknown>;

export interface PluginField {
  name: string;
  label: string;
  secret?: true;
  help?: string;
  url?: string;
  default?: string;
  optional?: true;
}

export type McpServer =
  | {
      type: "http";
      url: string;
      headers?: Record<string, string>;
      oauth?: { tokenUrl: string; clientId: string; clientSecret: string };
      each?: { name: string; from: string };
    }
  | { type: "stdio"; command: string; args?: string[]; env?: Record<string, string> };

export type RiskLevel = "read" | "write" | "exec" | "external";

export interface PluginManifest {
  name: string;
  title: string;
  version: string;
  description: string;
  kind: "plugin" | "connector";
  homepage?: string;
  skills?: string;
  fields?: PluginField[];
  mcp?: McpServer;
  risk?: Record<string, RiskLevel>;
  /** Set by the agent on some plug-ins; such a plug-in offers no connection test. */
  for?: unknown;
}

export interface InstalledPlugin {
  manifest: PluginManifest;
  enabled: boolean;
  secrets: string[];
  values: Record<string, string>;
  builtin: boolean;
}

export type PluginSource = { url: string } | { path: string } | { manifest: PluginManifest };
export type PluginChange = { values: Record<string, string> } | { enabled: boolean };

export interface PluginProblem {
  plugin: string;
  reason: string;
}

export interface PluginTestResult {
  ok: boolean;
  tools: string[];
  problems: PluginProblem[];
}

export type MemoryScope = "user" | "project";

export interface MemoryItem {
  id: string;
  scope: MemoryScope;
  kind: string;
  title: string;
  body: string;
  pinned?: boolean;
  stale?: boolean;
  provenance?: string;
  createdAt?: string;
  uses?: number;
  lastUsed?: string;
  evidence?: string;
}

export interface MemoryLists {
  user: MemoryItem[];
  project: MemoryItem[];
}

export interface NewMemoryItem {
  scope: MemoryScope;
  kind: string;
  title: string;
  body: string;
}

export type MemoryPatch = { pinned: boolean } | { title: string; body: string };

export interface ConsolidateResult {
  user: { active: number; superseded: number };
}

/** A record whose members of texts only are kept, in a prototype-free object. */
function textMap(record: OutsideRecord): Record<string, string> {
  const map: Record<string, string> = Object.create(null);
  for (const [name, value] of record.textEntries()) map[name] = value;
  return map;
}

function readField(value: unknown): PluginField | undefined {
  const field = outside(value);
  const name = field.text("name");
  if (name === undefined) return undefined;
  const read: PluginField = { name, label: field.text("label") ?? name };
  if (field.boolean("secret") === true) read.secret = true;
  for (const member of ["help", "url", "default"] as const) {
    const text = field.text(member);
    if (text !== undefined) read[member] = text;
  }
  if (field.boolean("optional") === true) read.optional = true;
  return read;
}

function readMcp(record: OutsideRecord): McpServer | undefined {
  if (record.text("type") === "http") {
    const url = record.text("url");
    return url === undefined ? undefined : { type: "http", url };
  }
  if (record.text("type") === "stdio") {
    const command = record.text("command");
    return command === undefined ? undefined : { type: "stdio", command, args: record.texts("args") };
  }
  return undefined;
}

/** A manifest as the agent reports it: what the section shows, read by type. */
function readManifest(value: unknown): PluginManifest | undefined {
  const manifest = outside(value);
  const name = manifest.text("name");
  if (name === undefined || name === "") return undefined;
  const read: PluginManifest = {
    name,
    title: manifest.text("title") ?? name,
    version: manifest.text("version") ?? "0.0.0",
    description: manifest.text("description") ?? "",
    kind: manifest.text("kind") === "connector" ? "connector" : "plugin",
  };
  const homepage = manifest.text("homepage");
  if (homepage !== undefined) read.homepage = homepage;
  if (Array.isArray(manifest.value("fields"))) read.fields = manifest.list("fields", readField);
  const mcp = readMcp(manifest.record("mcp"));
  if (mcp) read.mcp = mcp;
  if (manifest.value("for") !== undefined) read.for = manifest.value("for");
  return read;
}

function readPlugin(value: unknown): InstalledPlugin | undefined {
  const plugin = outside(value);
  const manifest = readManifest(plugin.value("manifest"));
  if (!manifest) return undefined;
  return {
    manifest,
    enabled: plugin.boolean("enabled") === true,
    secrets: plugin.texts("secrets"),
    values: textMap(plugin.record("values")),
    builtin: plugin.boolean("builtin") === true,
  };
}

/** The installed plug-ins of an answer; anything that is not one is left out. */
export function readInstalledPlugins(value: unknown): InstalledPlugin[] {
  const list = Array.isArray(value) ? value : outside(value).value("plugins");
  return Array.isArray(list) ? list.map(readPlugin).filter((plugin) => plugin !== undefined) : [];
}

function readTestResult(value: unknown): PluginTestResult {
  const result = outside(value);
  return {
    ok: result.boolean("ok") === true,
    tools: result.texts("tools"),
    problems: result.list("problems", (item) => {
      const problem = outside(item);
      const reason = problem.text("reason");
      return reason === undefined ? undefined : { plugin: problem.text("plugin") ?? "", reason };
    }),
  };
}

function readMemoryItem(value: unknown): MemoryItem | undefined {
  const item = outside(value);
  const id = item.text("id");
  const scope = item.text("scope");
  if (id === undefined || (scope !== "user" && scope !== "project")) return undefined;
  const read: MemoryItem = {
    id,
    scope,
    kind: item.text("kind") ?? "",
    title: item.text("title") ?? "",
    body: item.text("body") ?? "",
  };
  for (const member of ["pinned", "stale"] as const) {
    if (item.boolean(member) === true) read[member] = true;
  }
  for (const member of ["provenance", "createdAt", "lastUsed", "evidence"] as const) {
    const text = item.text(member);
    if (text !== undefined) read[member] = text;
  }
  const uses = item.number("uses");
  if (uses !== undefined) read.uses = uses;
  return read;
}

export function readMemoryLists(value: unknown): MemoryLists {
  const lists = outside(value);
  return { user: lists.list("user", readMemoryItem), project: lists.list("project", readMemoryItem) };
}

function readToken(value: unknown): AccessToken | undefined {
  const token = outside(value);
  const id = token.text("id");
  if (id === undefined) return undefined;
  return {
    id,
    name: token.text("name") ?? "",
    scope: token.text("scope") ?? "",
    createdAt: token.text("createdAt") ?? "",
  };
}

/** The memory query: `?projectId=` with the escaped id, or nothing at all without one. */
const memoryQuery = (projectId?: string) =>
  projectId === undefined ? "" : `?projectId=${escaped(projectId)}`;

const itemPath = (scope: MemoryScope, itemId: string, projectId?: string) =>
  `/memory/${escaped(scope)}/${escaped(itemId)}${memoryQuery(projectId)}`;

/** One member of the change, the other never sent, whatever the caller's record holds. */
function pluginChangeBody(change: PluginChange): PluginChange {
  return "enabled" in change ? { enabled: change.enabled } : { values: change.values };
}

export const placesEndpoints = {
  get: async (): Promise<PlacesRecord> => {
    const places = outside(await agentJson("/places"));
    return {
      projectsRoot: places.text("projectsRoot") ?? "",
      default: places.text("default") ?? "",
      fromEnv: places.boolean("fromEnv") === true,
    };
  },
  set: (projectsRoot: string | null, move: boolean) =>
    agentJson<void>("/places", send("PUT", { projectsRoot, move })),
};

export const cliEndpoints = {
  get: async (): Promise<CliRecord> => {
    const installed = outside(await agentJson("/cli")).text("installed");
    return installed === undefined ? {} : { installed };
  },
  install: () => agentJson<void>("/cli/install", send("POST")),
};

export const tokenEndpoints = {
  list: async (): Promise<AccessToken[]> => {
    const answer: unknown = await agentJson("/tokens");
    const list = Array.isArray(answer) ? answer : outside(answer).value("tokens");
    return Array.isArray(list) ? list.map(readToken).filter((token) => token !== undefined) : [];
  },
  create: async (name: string, scope: TokenScope): Promise<{ token: string }> => ({
    token: outside(await agentJson("/tokens", send("POST", { name, scope }))).text("token") ?? "",
  }),
  remove: (tokenId: string) => agentJson<void>(`/tokens/${escaped(tokenId)}`, send("DELETE")),
};

const componentsRecord = (value: unknown): ComponentsRecord => (isPlainRecord(value) ? value : {});

export const componentEndpoints = {
  get: async (): Promise<ComponentsRecord> => componentsRecord(await agentJson("/components")),
  set: async (patch: Record<string, unknown>): Promise<ComponentsRecord> =>
    componentsRecord(await agentJson("/components", send("PUT", patch))),
  installBrowser: async (): Promise<ComponentsRecord> =>
    componentsRecord(await agentJson("/components/browser/install", send("POST"))),
};

export const pluginEndpoints = {
  list: async (): Promise<InstalledPlugin[]> => readInstalledPlugins(await agentJson("/plugins")),
  add: (source: PluginSource) => agentJson<void>("/plugins", send("POST", source)),
  configure: (name: string, change: PluginChange) =>
    agentJson<void>(`/plugins/${escaped(name)}`, send("PUT", pluginChangeBody(change))),
  remove: (name: string) => agentJson<void>(`/plugins/${escaped(name)}`, send("DELETE")),
  test: async (name: string, secrets: Record<string, string>): Promise<PluginTestResult> =>
    readTestResult(await agentJson(`/plugins/${escaped(name)}/test`, send("POST", { secrets }))),
};

export const memoryEndpoints = {
  list: async (projectId?: string): Promise<MemoryLists> =>
    readMemoryLists(await agentJson(`/memory${memoryQuery(projectId)}`)),
  add: (item: NewMemoryItem, projectId?: string) =>
    agentJson<void>(
      `/memory${memoryQuery(projectId)}`,
      send("POST", { scope: item.scope, kind: item.kind, title: item.title, body: item.body }),
    ),
  consolidate: async (projectId?: string): Promise<ConsolidateResult> => {
    const user = outside(
      await agentJson(`/memory/consolidate${memoryQuery(projectId)}`, send("POST")),
    ).record("user");
    return { user: { active: user.number("active") ?? 0, superseded: user.number("superseded") ?? 0 } };
  },
  forget: (scope: MemoryScope, itemId: string, projectId?: string) =>
    agentJson<void>(itemPath(scope, itemId, projectId), send("DELETE")),
  update: (scope: MemoryScope, itemId: string, patch: MemoryPatch, projectId?: string) =>
    agentJson<void>(itemPath(scope, itemId, projectId), send("PATCH", patch)),
};

export const agentSettingsKeys = {
  places: ["places"] as const,
  cli: ["cli"] as const,
  tokens: ["tokens"] as const,
  components: ["components"] as const,
  plugins: ["plugins"] as const,
  pluginSecrets: (pluginName: string) => ["plugin-secrets", pluginName] as const,
  /** The user's lists; also the prefix of every project's, so one invalidation reaches them all. */
  memory: ["memory"] as const,
  projectMemory: (projectId: string) => ["memory", projectId] as const,
};

/** The members of `api` this module adds. */
export const agentSettingsEndpoints = {
  places: placesEndpoints,
  cli: cliEndpoints,
  tokens: tokenEndpoints,
  components: componentEndpoints,
  plugins: pluginEndpoints,
  memory: memoryEndpoints,
};
