// The MCP stand-in's tools: each named tool answers with a line that names it.
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";

export const DEFAULT_TOOLS = ["search_notes", "create_note"];

export function mcpServerWithTools(tools: readonly string[]): McpServer {
  const server = new McpServer({ name: "quillmoor-mcp-standin", version: "1.0.0" });
  for (const name of tools) {
    server.registerTool(name, { description: `The ${name} tool.` }, async () => ({
      content: [{ type: "text", text: `${name} answered.` }],
    }));
  }
  return server;
}
