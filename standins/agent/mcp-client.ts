// Talking to a plug-in's MCP server: placeholders filled from its values and secrets, the server
// reached over HTTP or started as a program (never through a shell) and ended after use.
import type { Manifest } from "./page-rules.ts";

const PLACEHOLDER = /\$\{([A-Z][A-Z0-9_]{0,63})\}/g;
const CALL_TIMEOUT_MS = 15_000;

export class MissingValue extends Error {}

/** Replaces every `${FIELD}`; a field without a value is an error rather than an empty text. */
export function fillPlaceholders(text: string, values: ReadonlyMap<string, string>): string {
  return text.replace(PLACEHOLDER, (_whole, name: string) => {
    const value = values.get(name);
    if (value === undefined) throw new MissingValue(`${name} has no value`);
    return value;
  });
}

const fillEach = (record: unknown, values: ReadonlyMap<string, string>): Record<string, string> =>
  Object.fromEntries(
    Object.entries((record ?? {}) as Record<string, string>).map(([name, text]) => [
      name,
      fillPlaceholders(text, values),
    ]),
  );

// The client library loads on the first connection, not with the agent: it takes a noticeable part
// of the agent's start and most agents never reach a plug-in's server.
async function transportFor(mcp: Record<string, unknown>, values: ReadonlyMap<string, string>) {
  if (mcp.type === "http") {
    const { StreamableHTTPClientTransport } =
      await import("@modelcontextprotocol/sdk/client/streamableHttp.js");
    const url = new URL(fillPlaceholders(String(mcp.url), values));
    return new StreamableHTTPClientTransport(url, {
      requestInit: { headers: fillEach(mcp.headers, values) },
    });
  }
  const { StdioClientTransport, getDefaultEnvironment } =
    await import("@modelcontextprotocol/sdk/client/stdio.js");
  return new StdioClientTransport({
    command: fillPlaceholders(String(mcp.command), values),
    args: ((mcp.args ?? []) as string[]).map((arg) => fillPlaceholders(arg, values)),
    env: { ...getDefaultEnvironment(), ...fillEach(mcp.env, values) },
    stderr: "ignore",
  });
}

/** The names of the server's tools; the connection (and a started program) ends before this returns. */
export async function listServerTools(
  manifest: Manifest,
  values: ReadonlyMap<string, string>,
): Promise<string[]> {
  if (!manifest.mcp) throw new Error("the plugin has no MCP server");
  const { Client } = await import("@modelcontextprotocol/sdk/client/index.js");
  const client = new Client({ name: "quillmoor-agent", version: "1.0.0" });
  const transport = await transportFor(manifest.mcp, values);
  try {
    await client.connect(transport, { timeout: CALL_TIMEOUT_MS });
    const { tools } = await client.listTools(undefined, { timeout: CALL_TIMEOUT_MS });
    return tools.map((tool) => tool.name);
  } finally {
    await client.close().catch(() => {});
  }
}
