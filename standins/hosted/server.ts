// The hosted stand-in's HTTP front: CORS, the sign-in service under /auth/v1 and the web API under /api.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { contextFor, HttpError, respond, Router, sendError, sendJson } from "../lib/http.ts";
import { sameSecret } from "../lib/secrets.ts";
import { AuthService } from "./auth.ts";
import { DEV_PUBLISHABLE_KEY, type HostedOptions } from "./options.ts";
import type { HostedInbox } from "./records.ts";
import type { WebApiSettings } from "./context.ts";
import { ScriptedAnswers, type ScriptedRoute } from "./scripted.ts";
import { createWebApi } from "./webapi.ts";

const ALLOWED_HEADERS =
  "authorization, content-type, apikey, x-client-info, x-supabase-api-version, x-timezone, x-quillmoor-source";
/** Browser navigations of the sign-in service, which carry no client key. */
const BROWSER_PAGES = new Set(["/auth/v1/authorize", "/auth/v1/verify"]);

export interface HostedServer {
  server: Server;
  publishableKey: string;
  inbox: HostedInbox;
  requests: RecordedRequest[];
  failures: WebApiSettings["failures"];
  scripted: ScriptedAnswers;
}

/** One request as it arrived: never its query, which carries codes and keys. */
export interface RecordedRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
}

export function createHostedServer(options: HostedOptions): HostedServer {
  const log = options.log ?? ((line: string) => console.log(line));
  const publishableKey = options.publishableKey ?? DEV_PUBLISHABLE_KEY;
  const allowedOrigins = options.allowedOrigins ? new Set(options.allowedOrigins) : undefined;
  const auth = new AuthService({
    accessTokenSeconds: options.accessTokenSeconds ?? 3600,
    redirectOrigins: options.redirectOrigins ?? [],
    log,
  });
  let siteUrl = "";
  const failures: HostedServer["failures"] = options.failures ?? {};
  const scripted = new ScriptedAnswers();
  const webApi = createWebApi({
    auth,
    siteUrl: () => siteUrl,
    templates: options.templates ?? [],
    failures,
    scripted,
  });
  const requests: RecordedRequest[] = [];
  const router = new Router();
  auth.routes(router);
  webApi.routes(router);

  const server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const method = req.method ?? "GET";
    // Query strings carry codes and keys: never logged.
    log(`${method} ${url.pathname}`);
    requests.push({ method, path: url.pathname, headers: { ...req.headers } });
    const isAuth = url.pathname.startsWith("/auth/v1/");
    handle().catch((error: unknown) => (isAuth ? sendAuthError(res, error) : sendError(res, error)));

    async function handle() {
      if (cors(req, res, allowedOrigins)) return;
      if (isAuth && !BROWSER_PAGES.has(url.pathname)) {
        const key = req.headers.apikey;
        if (typeof key !== "string" || !sameSecret(key, publishableKey))
          throw new HttpError(401, "Invalid API key", "no_authorization");
      }
      await scripted.apply(`${method} ${url.pathname}` as ScriptedRoute);
      if (await webApi.serveLive(req, res, url)) return;
      const { handler, params } = router.match(method, url.pathname);
      await respond(contextFor(req, res, url, params), handler);
    }
  });
  server.on("listening", () => {
    const address = server.address();
    if (address && typeof address === "object") siteUrl = `http://127.0.0.1:${address.port}`;
  });
  return { server, publishableKey, inbox: webApi.inbox, requests, failures, scripted };
}

/** CORS for the page's calls; answers a preflight completely and returns true. */
function cors(req: IncomingMessage, res: ServerResponse, allowed: ReadonlySet<string> | undefined): boolean {
  const origin = req.headers.origin;
  const allowedOrigin = typeof origin === "string" && (!allowed || allowed.has(origin));
  if (allowedOrigin) {
    res.setHeader("access-control-allow-origin", origin);
    res.setHeader("vary", "Origin");
    res.setHeader("access-control-expose-headers", "x-supabase-api-version");
  }
  if (req.method !== "OPTIONS" || req.headers["access-control-request-method"] === undefined) return false;
  if (!allowedOrigin) throw new HttpError(403, "origin not allowed");
  res.writeHead(204, {
    "access-control-allow-methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
    "access-control-allow-headers": ALLOWED_HEADERS,
    "access-control-max-age": "600",
  });
  res.end();
  return true;
}

/** Errors in the sign-in service's own format, which its client reads. */
function sendAuthError(res: ServerResponse, error: unknown): void {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  const status = error instanceof HttpError ? error.status : 500;
  const code = error instanceof HttpError ? (error.code ?? "validation_failed") : "unexpected_failure";
  const message = error instanceof Error ? error.message : String(error);
  res.setHeader("x-supabase-api-version", "2024-01-01");
  sendJson(res, status, { code, error_code: code, msg: message, message });
}
