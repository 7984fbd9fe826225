// The checks every request passes before routing: Host, CORS, bearer token.
import type { IncomingMessage, ServerResponse } from "node:http";
import { HttpError } from "../lib/http.ts";
import { sameSecret } from "../lib/secrets.ts";
import { scopeAllows, type TokenScope } from "./access-tokens.ts";

const ALLOWED_METHODS = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
const ALLOWED_HEADERS = "authorization, content-type";
const EXPOSED_HEADERS = "x-quillmoor-usd-report, x-quillmoor-check";

/** Refuses a request whose Host is not this agent's loopback address (DNS rebinding). */
export function checkHost(req: IncomingMessage, port: number): void {
  if (req.headers.host !== `127.0.0.1:${port}`) throw new HttpError(421, "misdirected request");
}

/**
 * Sets the CORS answer headers for an allowed origin. Answers a preflight completely and
 * returns true; a preflight from any other origin is refused.
 */
export function applyCors(req: IncomingMessage, res: ServerResponse, allowed: ReadonlySet<string>): boolean {
  const origin = req.headers.origin;
  const allowedOrigin = typeof origin === "string" && allowed.has(origin);
  if (allowedOrigin) {
    res.setHeader("access-control-allow-origin", origin);
    res.setHeader("vary", "Origin");
    res.setHeader("access-control-expose-headers", EXPOSED_HEADERS);
  }
  const preflight = req.method === "OPTIONS" && req.headers["access-control-request-method"] !== undefined;
  if (!preflight) return false;
  if (!allowedOrigin) throw new HttpError(403, "origin not allowed");
  res.writeHead(204, {
    "access-control-allow-methods": ALLOWED_METHODS,
    "access-control-allow-headers": ALLOWED_HEADERS,
    "access-control-max-age": "600",
  });
  res.end();
  return true;
}

/** The token a request presents: the bearer header, or the `token` query value where allowed. */
export function presentedToken(
  req: IncomingMessage,
  query: URLSearchParams,
  allowQueryToken: boolean,
): string | undefined {
  const header = req.headers.authorization;
  if (typeof header === "string" && header.startsWith("Bearer ")) return header.slice("Bearer ".length);
  if (allowQueryToken) return query.get("token") ?? undefined;
  return undefined;
}

/**
 * The agent's own token passes everywhere; an access token only within its scope (403 beyond it);
 * anything else is refused with 401.
 */
export async function checkAccess(
  presented: string | undefined,
  expected: string,
  request: { method: string; path: string },
  scopeOf: (token: string) => Promise<TokenScope | undefined>,
): Promise<void> {
  if (presented !== undefined && sameSecret(presented, expected)) return;
  const scope = presented === undefined ? undefined : await scopeOf(presented);
  if (scope === undefined) throw new HttpError(401, "unauthorized");
  if (!scopeAllows(scope, request.method, request.path))
    throw new HttpError(403, `a ${scope} token may not do this`);
}
