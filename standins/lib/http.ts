// Small HTTP toolkit shared by the stand-ins: routing, JSON bodies and error answers.
import type { IncomingMessage, Server, ServerResponse } from "node:http";

/** An error answer: `{error, code?}` with the given status. */
export class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly code?: string,
  ) {
    super(message);
  }
}

export const badRequest = (message: string, code?: string) => new HttpError(400, message, code);
export const notFound = (message = "not found") => new HttpError(404, message);
export const conflict = (message: string, code?: string) => new HttpError(409, message, code);

export interface RequestContext {
  req: IncomingMessage;
  res: ServerResponse;
  method: string;
  path: string;
  params: Record<string, string>;
  query: URLSearchParams;
  /** The request body parsed as JSON; an empty body reads as `{}`. */
  json<T = Record<string, unknown>>(): Promise<T>;
  /** The raw request body. */
  bytes(): Promise<Buffer>;
}

/**
 * What a handler gives back: a value answered as JSON (200), `undefined` for 204, or
 * `handled` when the handler wrote the answer itself (streams, binary bodies).
 */
export const handled = Symbol("handled");
export type HandlerResult = unknown;
export type Handler = (ctx: RequestContext) => HandlerResult | Promise<HandlerResult>;

interface Route {
  method: string;
  segments: string[];
  handler: Handler;
}

/** Routes by method and path pattern (`/projects/:id/file`); parameters are percent-decoded after matching. */
export class Router {
  private readonly routes: Route[] = [];

  add(method: string, pattern: string, handler: Handler): this {
    this.routes.push({ method, segments: pattern.split("/").slice(1), handler });
    return this;
  }

  get(pattern: string, handler: Handler) {
    return this.add("GET", pattern, handler);
  }
  post(pattern: string, handler: Handler) {
    return this.add("POST", pattern, handler);
  }
  put(pattern: string, handler: Handler) {
    return this.add("PUT", pattern, handler);
  }
  patch(pattern: string, handler: Handler) {
    return this.add("PATCH", pattern, handler);
  }
  delete(pattern: string, handler: Handler) {
    return this.add("DELETE", pattern, handler);
  }

  /** Finds the handler for a raw (still encoded) path; throws 404/405 answers. */
  match(method: string, rawPath: string): { handler: Handler; params: Record<string, string> } {
    const parts = rawPath.split("/").slice(1);
    let pathMatched = false;
    for (const route of this.routes) {
      const params = matchSegments(route.segments, parts);
      if (!params) continue;
      pathMatched = true;
      if (route.method === method) return { handler: route.handler, params: decodeParams(params) };
    }
    throw pathMatched ? new HttpError(405, "method not allowed") : notFound();
  }
}

function matchSegments(pattern: string[], parts: string[]): Record<string, string> | null {
  if (pattern.length !== parts.length) return null;
  const params: Record<string, string> = Object.create(null);
  for (let i = 0; i < pattern.length; i++) {
    const want = pattern[i];
    if (want.startsWith(":")) {
      if (parts[i] === "") return null;
      params[want.slice(1)] = parts[i];
    } else if (want !== parts[i]) {
      return null;
    }
  }
  return params;
}

function decodeParams(raw: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = Object.create(null);
  for (const [key, value] of Object.entries(raw)) {
    try {
      out[key] = decodeURIComponent(value);
    } catch {
      throw badRequest(`malformed path parameter ${key}`);
    }
  }
  return out;
}

const MAX_BODY_BYTES = 64 * 1024 * 1024;

export function readBody(req: IncomingMessage, limit = MAX_BODY_BYTES): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size > limit) {
        reject(new HttpError(413, "request body too large"));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

export function contextFor(
  req: IncomingMessage,
  res: ServerResponse,
  url: URL,
  params: Record<string, string>,
): RequestContext {
  let body: Promise<Buffer> | undefined;
  const bytes = () => (body ??= readBody(req));
  return {
    req,
    res,
    method: req.method ?? "GET",
    path: url.pathname,
    params,
    query: url.searchParams,
    bytes,
    async json<T>() {
      const raw = (await bytes()).toString("utf8");
      if (raw.trim() === "") return {} as T;
      try {
        return JSON.parse(raw) as T;
      } catch {
        throw badRequest("request body is not valid JSON");
      }
    },
  };
}

export function sendJson(res: ServerResponse, status: number, value: unknown): void {
  sendJsonText(res, status, JSON.stringify(value));
}

/**
 * An answer already written as JSON text, such as one kept from an earlier request; a large answer
 * sent again and again is best kept as its bytes, so it is not encoded anew for every request.
 */
export function sendJsonText(res: ServerResponse, status: number, text: string | Buffer): void {
  res.writeHead(status, {
    "content-type": "application/json; charset=utf-8",
    "content-length": Buffer.byteLength(text),
  });
  res.end(text);
}

export function sendNoContent(res: ServerResponse): void {
  res.writeHead(204);
  res.end();
}

export function sendError(res: ServerResponse, error: unknown): void {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  if (error instanceof HttpError) {
    sendJson(
      res,
      error.status,
      error.code ? { error: error.message, code: error.code } : { error: error.message },
    );
    return;
  }
  sendJson(res, 500, { error: error instanceof Error ? error.message : String(error) });
}

/** Answers a handler's result by the rules above. */
export async function respond(ctx: RequestContext, handler: Handler): Promise<void> {
  const result = await handler(ctx);
  if (result === handled) return;
  if (result === undefined || result === null) sendNoContent(ctx.res);
  else sendJson(ctx.res, 200, result);
}

/** Listens on loopback only and resolves with the bound port. */
export function listenLoopback(server: Server, port = 0): Promise<number> {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      server.off("error", reject);
      const address = server.address();
      if (address && typeof address === "object") resolve(address.port);
      else reject(new Error("server has no address"));
    });
  });
}

/** Closes a server and every connection it still holds (event streams included). */
export function closeServer(server: Server): Promise<void> {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

/** Small text helpers for request bodies. */
export function text(value: unknown, name: string): string {
  if (typeof value !== "string") throw badRequest(`${name} must be a text`);
  return value;
}

export function optionalText(value: unknown, name: string): string | undefined {
  return value === undefined || value === null ? undefined : text(value, name);
}

export function optionalBoolean(value: unknown, name: string): boolean | undefined {
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "boolean") throw badRequest(`${name} must be true or false`);
  return value;
}

export function boolean(value: unknown, name: string): boolean {
  const given = optionalBoolean(value, name);
  if (given === undefined) throw badRequest(`${name} is required`);
  return given;
}

export function optionalInteger(value: unknown, name: string): number | undefined {
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "number" || !Number.isInteger(value))
    throw badRequest(`${name} must be a whole number`);
  return value;
}
