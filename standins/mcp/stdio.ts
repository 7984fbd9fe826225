// An MCP server on standard input and output; its tools come from the `--tools a,b` argument.
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";
import { DEFAULT_TOOLS, mcpServerWithTools } from "./tools.ts";

const at = process.argv.indexOf("--tools");
const tools = at >= 0 ? (process.argv[at + 1] ?? "").split(",").filter((name) => name !== "") : DEFAULT_TOOLS;
await mcpServerWithTools(tools).connect(new StdioServerTransport());
