// The agent's HTTP front: gate checks, routing and error answers.
import { createServer, type Server } from "node:http";
import { contextFor, HttpError, respond, Router, sendError } from "../lib/http.ts";
import type { TokenScope } from "./access-tokens.ts";
import { applyCors, checkAccess, checkHost, presentedToken } from "./gate.ts";

const EVENT_STREAM_PATH = /^\/runs\/[^/]+\/events$/;

export interface AgentServerSettings {
  token: string;
  allowedOrigins: ReadonlySet<string>;
  router: Router;
  /** The scope of an access token the user created; none when absent. */
  accessScope?: (token: string) => Promise<TokenScope | undefined>;
  log: (line: string) => void;
}

export function createAgentServer(settings: AgentServerSettings): Server {
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const method = req.method ?? "GET";
    // The query string is never logged: the event stream carries the token there.
    settings.log(`${method} ${url.pathname}`);
    const port = (server.address() as { port: number }).port;
    handle().catch((error: unknown) => {
      if (!(error instanceof HttpError)) settings.log(`error on ${method} ${url.pathname}: ${String(error)}`);
      sendError(res, error);
    });

    async function handle() {
      checkHost(req, port);
      if (applyCors(req, res, settings.allowedOrigins)) return;
      const isEventStream = method === "GET" && EVENT_STREAM_PATH.test(url.pathname);
      await checkAccess(
        presentedToken(req, url.searchParams, isEventStream),
        settings.token,
        { method, path: url.pathname },
        settings.accessScope ?? (async () => undefined),
      );
      const { handler, params } = settings.router.match(method, url.pathname);
      await respond(contextFor(req, res, url, params), handler);
    }
  });
  return server;
}
