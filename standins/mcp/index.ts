export { DEFAULT_TOOLS } from "./tools.ts";
export { startMcpHttp, type McpHttpOptions, type RunningMcpHttp } from "./http.ts";

const STDIO_ENTRY = new URL("./stdio.ts", import.meta.url).pathname;

/** How a plug-in manifest starts the stdio server with the given tools: Node with tsx, no shell. */
export function mcpStdioCommand(tools: readonly string[]): { command: string; args: string[] } {
  return {
    command: process.execPath,
    args: ["--import", import.meta.resolve("tsx"), STDIO_ENTRY, "--tools", tools.join(",")],
  };
}
