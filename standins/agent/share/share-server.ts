// One share: an HTTPS server on each configured private-network address, in front of what the
// share hands out. Every link is a fresh 128-bit token path; anything else is 404 and a foreign
// Host is 421. The certificate is made for this share alone.
import { randomBytes } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";
import { createServer, type Server } from "node:https";
import { closeServer, HttpError, sendError } from "../../lib/http.ts";
import { sameSecret } from "../../lib/secrets.ts";
import { shareCertificate } from "./certificate.ts";

/** Serves one link; `path` is the part after the token (at least "/"). */
export type LinkHandler = (req: IncomingMessage, res: ServerResponse, path: string) => Promise<void> | void;

interface Link {
  handler: LinkHandler;
  /** The page's own absolute addresses (`/app.js`) reach it through a cookie set by its link. */
  cookie: boolean;
}

const COOKIE = "quillmoor-share";

export interface ShareServer {
  /** The certificate every address presents (PEM), for clients that trust only it. */
  cert: string;
  /** Adds a link with a fresh token; answers its addresses, one per network address. */
  add(handler: LinkHandler, options?: { cookie?: boolean }): { token: string; urls: string[] };
  remove(token: string): void;
  close(): Promise<void>;
}

export const freshToken = () => randomBytes(16).toString("hex");

function cookieToken(req: IncomingMessage): string | undefined {
  const header = req.headers.cookie ?? "";
  for (const part of header.split(";")) {
    const [name, value] = part.trim().split("=");
    if (name === COOKIE && value) return value;
  }
  return undefined;
}

function listen(server: Server, address: string): Promise<number> {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, address, () => {
      server.off("error", reject);
      resolve((server.address() as { port: number }).port);
    });
  });
}

export async function startShareServer(addresses: readonly string[]): Promise<ShareServer> {
  const { cert, key } = await shareCertificate(addresses);
  const links = new Map<string, Link>();
  const servers: Server[] = [];
  const origins: string[] = [];

  function lookup(token: string): Link | undefined {
    for (const [known, link] of links)
      if (token.length === known.length && sameSecret(token, known)) return link;
    return undefined;
  }

  async function handle(req: IncomingMessage, res: ServerResponse, origin: string): Promise<void> {
    if (req.headers.host !== origin) throw new HttpError(421, "misdirected request");
    res.setHeader("referrer-policy", "no-referrer");
    res.setHeader("x-content-type-options", "nosniff");
    const url = new URL(req.url ?? "/", `https://${origin}`);
    const [, first = "", ...rest] = url.pathname.split("/");
    const byPath = lookup(first);
    if (byPath) {
      if (rest.length === 0) {
        // The link's own folder, so relative addresses stay under the token.
        res.writeHead(301, { location: `/${first}/` });
        return void res.end();
      }
      if (byPath.cookie)
        res.setHeader("set-cookie", `${COOKIE}=${first}; Path=/; Secure; HttpOnly; SameSite=Strict`);
      return byPath.handler(req, res, `/${rest.join("/")}${url.search}`);
    }
    const fromCookie = cookieToken(req);
    const byCookie = fromCookie === undefined ? undefined : lookup(fromCookie);
    if (byCookie?.cookie) return byCookie.handler(req, res, `${url.pathname}${url.search}`);
    throw new HttpError(404, "not found");
  }

  try {
    for (const address of addresses) {
      let origin = "";
      const server = createServer({ cert, key }, (req, res) => {
        Promise.resolve(handle(req, res, origin)).catch((error: unknown) => sendError(res, error));
      });
      servers.push(server);
      origin = `${address}:${await listen(server, address)}`;
      origins.push(origin);
    }
  } catch (error) {
    await Promise.all(servers.map((server) => closeServer(server)));
    throw error;
  }

  return {
    cert,
    add(handler, options = {}) {
      const token = freshToken();
      links.set(token, { handler, cookie: options.cookie ?? false });
      return { token, urls: origins.map((origin) => `https://${origin}/${token}/`) };
    },
    remove(token) {
      links.delete(token);
    },
    async close() {
      links.clear();
      await Promise.all(servers.map((server) => closeServer(server)));
    },
  };
}
