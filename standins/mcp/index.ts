import type { McpHttpOptions, RunningMcpHttp } from "./http.ts";

export type { McpHttpOptions, RunningMcpHttp } from "./http.ts";

/**
 * Starts the MCP server over streamable HTTP. Its module, and with it the MCP SDK, loads on the first
 * start: the SDK takes longer to load than the rest of the stand-ins, which seldom need it.
 */
export async function startMcpHttp(options: McpHttpOptions = {}): Promise<RunningMcpHttp> {
  const { startMcpHttp: start } = await import("./http.ts");
  return start(options);
}

const STDIO_ENTRY = new URL("./stdio.ts", import.meta.url).pathname;

/** How a plug-in manifest starts the stdio server with the given tools: Node with tsx, no shell. */
export function mcpStdioCommand(tools: readonly string[]): { command: string; args: string[] } {
  return {
    command: process.execPath,
    args: ["--import", import.meta.resolve("tsx"), STDIO_ENTRY, "--tools", tools.join(",")],
  };
}
