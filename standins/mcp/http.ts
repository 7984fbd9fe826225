// An MCP server over streamable HTTP on loopback; with a token, requests without it get 401.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";
import { listenLoopback, readBody, sendJson } from "../lib/http.ts";
import { sameSecret } from "../lib/secrets.ts";
import { DEFAULT_TOOLS, mcpServerWithTools } from "./tools.ts";

export interface McpHttpOptions {
  /** The bearer token every request must carry; none means no check. */
  token?: string;
  tools?: string[];
  port?: number;
}

export interface RunningMcpHttp {
  url: string;
  /** The `authorization` headers received, in order (tests check what was filled in). */
  authorizations: (string | undefined)[];
  close(): Promise<void>;
}

function authorized(req: IncomingMessage, token: string | undefined): boolean {
  if (token === undefined) return true;
  const header = req.headers.authorization ?? "";
  return header.startsWith("Bearer ") && sameSecret(header.slice("Bearer ".length), token);
}

async function answer(req: IncomingMessage, res: ServerResponse, tools: readonly string[]): Promise<void> {
  // Stateless: one server and transport per request.
  const server = mcpServerWithTools(tools);
  const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined });
  res.on("close", () => {
    void transport.close();
    void server.close();
  });
  await server.connect(transport);
  const raw = (await readBody(req, 1024 * 1024)).toString("utf8");
  await transport.handleRequest(req, res, raw === "" ? undefined : JSON.parse(raw));
}

export async function startMcpHttp(options: McpHttpOptions = {}): Promise<RunningMcpHttp> {
  const tools = options.tools ?? DEFAULT_TOOLS;
  const authorizations: (string | undefined)[] = [];
  const server: Server = createServer((req, res) => {
    authorizations.push(req.headers.authorization);
    if (!authorized(req, options.token)) {
      sendJson(res, 401, { error: "missing or wrong bearer token" });
      return;
    }
    if (req.method !== "POST") {
      sendJson(res, 405, { error: "method not allowed" });
      return;
    }
    answer(req, res, tools).catch((error: unknown) => {
      if (!res.headersSent)
        sendJson(res, 400, { error: error instanceof Error ? error.message : String(error) });
      else res.destroy();
    });
  });
  const port = await listenLoopback(server, options.port ?? 0);
  return {
    url: `http://127.0.0.1:${port}/mcp`,
    authorizations,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
