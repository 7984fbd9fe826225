// Installed plug-ins, kept in the agent's folder. Secret values are never stored: they come with a
// test or a run and are used there only.
import { readFile, stat } from "node:fs/promises";
import { request } from "node:https";
import { isAbsolute, join } from "node:path";
import { badRequest, conflict, HttpError, notFound } from "../lib/http.ts";
import { readJsonFile, writeJsonFile } from "../lib/files.ts";
import { listServerTools, MissingValue } from "./mcp-client.ts";
import { checkManifest, type Manifest } from "./page-rules.ts";

export interface StoredPlugin {
  manifest: Manifest;
  enabled: boolean;
  values: Record<string, string>;
  builtin?: boolean;
}

const MANIFEST_FILE = "quillmoor-plugin.json";
const MAX_MANIFEST_BYTES = 256 * 1024;

const BUILT_IN: StoredPlugin[] = [
  {
    manifest: {
      name: "quillmoor-docs",
      title: "Quillmoor docs",
      version: "1.0.0",
      description: "Reads the Quillmoor guides for the agent.",
      kind: "plugin",
    },
    enabled: true,
    values: {},
    builtin: true,
  },
  {
    manifest: {
      name: "claude-tools",
      title: "Claude Code tools",
      version: "1.0.0",
      description: "Tools that Claude Code brings along.",
      kind: "plugin",
      mcp: { type: "http", url: "http://127.0.0.1:9/mcp" },
      for: "claude-code",
    },
    enabled: false,
    values: {},
    builtin: true,
  },
];

export const secretFields = (manifest: Manifest) =>
  (manifest.fields ?? []).filter((field) => field.secret === true).map((field) => field.name);

/** A manifest fetched over https only; `ca` adds certificates to trust (tests use their own). */
function fetchManifest(address: string, ca: string | undefined): Promise<unknown> {
  if (!address.startsWith("https://")) throw badRequest("a plugin address must be https");
  return new Promise((resolve, reject) => {
    const req = request(address, { ca, timeout: 10_000 }, (res) => {
      if (res.statusCode !== 200) {
        res.resume();
        reject(badRequest(`the manifest could not be fetched (${res.statusCode})`));
        return;
      }
      const chunks: Buffer[] = [];
      let size = 0;
      res.on("data", (chunk: Buffer) => {
        size += chunk.length;
        if (size > MAX_MANIFEST_BYTES) req.destroy(badRequest("the manifest is too large"));
        else chunks.push(chunk);
      });
      res.on("end", () => {
        try {
          resolve(JSON.parse(Buffer.concat(chunks).toString("utf8")));
        } catch {
          reject(badRequest("the manifest is not JSON"));
        }
      });
    });
    req.on("timeout", () => req.destroy(badRequest("the manifest address did not answer")));
    req.on("error", (error) =>
      reject(
        error instanceof HttpError
          ? error
          : badRequest(`the manifest could not be fetched: ${error.message}`),
      ),
    );
    req.end();
  });
}

/** A manifest file, or the one inside a plug-in folder. */
async function readManifestAt(path: string): Promise<unknown> {
  if (!isAbsolute(path)) throw badRequest("a plugin path must be absolute");
  let file = path;
  try {
    if ((await stat(path)).isDirectory()) file = join(path, MANIFEST_FILE);
    const text = await readFile(file, "utf8");
    return JSON.parse(text);
  } catch (error) {
    if (error instanceof SyntaxError) throw badRequest("the manifest is not JSON");
    throw badRequest(`no plugin manifest at ${file}`);
  }
}

async function checked(value: unknown): Promise<Manifest> {
  try {
    return await checkManifest(value);
  } catch (error) {
    throw badRequest(error instanceof Error ? error.message : String(error));
  }
}

export class PluginStore {
  private plugins: StoredPlugin[] = [];
  /** Each agent has its own copies, so switching one off changes no other agent. */
  private readonly builtins: StoredPlugin[] = structuredClone(BUILT_IN);
  /** Which plug-ins' secrets each run got, by run id: names only. */
  readonly runSecrets = new Map<string, string[]>();

  constructor(
    private readonly file: string,
    private readonly ca?: string,
  ) {}

  async load(): Promise<void> {
    this.plugins = (await readJsonFile<StoredPlugin[]>(this.file)) ?? [];
  }

  private all(): StoredPlugin[] {
    return [...this.builtins, ...this.plugins];
  }

  private find(name: string): StoredPlugin {
    const plugin = this.all().find((candidate) => candidate.manifest.name === name);
    if (!plugin) throw notFound("no such plugin");
    return plugin;
  }

  list() {
    return this.all().map((plugin) => ({
      manifest: plugin.manifest,
      enabled: plugin.enabled,
      secrets: secretFields(plugin.manifest),
      values: plugin.values,
      builtin: plugin.builtin === true,
    }));
  }

  async add(body: Record<string, unknown>): Promise<void> {
    const sources = ["url", "path", "manifest"].filter((member) => body[member] !== undefined);
    if (sources.length !== 1) throw badRequest("send one of url, path or manifest");
    const raw =
      typeof body.url === "string"
        ? await fetchManifest(body.url, this.ca)
        : typeof body.path === "string"
          ? await readManifestAt(body.path)
          : body.manifest;
    const manifest = await checked(raw);
    if (this.builtins.some((plugin) => plugin.manifest.name === manifest.name))
      throw conflict("a built-in plugin has this name");
    const kept = this.plugins.find((plugin) => plugin.manifest.name === manifest.name);
    const entry: StoredPlugin = { manifest, enabled: kept?.enabled ?? true, values: kept?.values ?? {} };
    this.plugins = [...this.plugins.filter((plugin) => plugin !== kept), entry];
    await this.save();
  }

  async configure(name: string, body: Record<string, unknown>): Promise<void> {
    const plugin = this.find(name);
    if ((body.values === undefined) === (body.enabled === undefined))
      throw badRequest("send one of values or enabled");
    if (body.enabled !== undefined) {
      if (typeof body.enabled !== "boolean") throw badRequest("enabled must be a boolean");
      plugin.enabled = body.enabled;
    } else {
      plugin.values = { ...plugin.values, ...this.plainValues(plugin.manifest, body.values) };
    }
    if (!plugin.builtin) await this.save();
  }

  /** Values of the manifest's non-secret fields only: a secret never reaches the store. */
  private plainValues(manifest: Manifest, values: unknown): Record<string, string> {
    if (typeof values !== "object" || values === null || Array.isArray(values))
      throw badRequest("values must be a record");
    const plain = new Map(
      (manifest.fields ?? []).filter((field) => !field.secret).map((field) => [field.name, field]),
    );
    for (const [name, value] of Object.entries(values)) {
      if (!plain.has(name)) throw badRequest(`${name} is not a setting of this plugin`);
      if (typeof value !== "string") throw badRequest(`${name} must be a text`);
    }
    return values as Record<string, string>;
  }

  async remove(name: string): Promise<void> {
    const plugin = this.find(name);
    if (plugin.builtin) throw conflict("a built-in plugin cannot be removed");
    this.plugins = this.plugins.filter((candidate) => candidate !== plugin);
    await this.save();
  }

  /** Field values for placeholders: stored values, defaults, then the given secrets. */
  private fieldValues(plugin: StoredPlugin, secrets: unknown): Map<string, string> {
    const values = new Map<string, string>();
    const secretNames = new Set(secretFields(plugin.manifest));
    for (const field of plugin.manifest.fields ?? []) {
      const stored = plugin.values[field.name];
      const value = secretNames.has(field.name)
        ? (secrets as Record<string, unknown> | undefined)?.[field.name]
        : stored !== undefined && stored !== ""
          ? stored
          : field.default;
      if (typeof value === "string") values.set(field.name, value);
    }
    return values;
  }

  async test(name: string, secrets: unknown) {
    const plugin = this.find(name);
    try {
      const tools = await listServerTools(plugin.manifest, this.fieldValues(plugin, secrets));
      return { ok: true, tools };
    } catch (error) {
      const reason = error instanceof MissingValue || error instanceof Error ? error.message : String(error);
      return { ok: false, problems: [{ plugin: name, reason }] };
    }
  }

  /** Notes which plug-ins' secrets a run got; the values are not kept. */
  recordRun(runId: string, plugins: unknown): void {
    if (typeof plugins !== "object" || plugins === null) return;
    this.runSecrets.set(runId, Object.keys(plugins));
  }

  private save(): Promise<void> {
    return writeJsonFile(this.file, this.plugins);
  }
}
