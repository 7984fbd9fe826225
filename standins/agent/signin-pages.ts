// Vendors' sign-in pages, served by a second loopback listener without the agent's token, as a
// vendor's site would be. Opening a page is the person signing in there.
import { randomBytes } from "node:crypto";
import { createServer, type Server } from "node:http";
import { closeServer, listenLoopback } from "../lib/http.ts";

interface Page {
  /** Called when the browser opens the page. */
  opened: () => void;
  /** A code the page shows, to be pasted back into the app. */
  code?: string;
}

const html = (body: string) =>
  `<!doctype html><meta charset="utf-8"><title>Sign-in</title>${body}<p>You can close this tab and return to Quillmoor.</p>`;

export class SignInPages {
  private readonly pages = new Map<string, Page>();
  private server: Server | undefined;
  private base = "";

  async start(): Promise<void> {
    const server = createServer((req, res) => {
      const url = new URL(req.url ?? "/", "http://127.0.0.1");
      const page = this.pages.get(url.pathname.replace(/^\/signin\//, ""));
      if (req.method !== "GET" || !page) {
        res.writeHead(404).end();
        return;
      }
      page.opened();
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      res.end(
        html(page.code ? `<p>Your code: <code id="code">${page.code}</code></p>` : "<p>Signed in.</p>"),
      );
    });
    const port = await listenLoopback(server);
    this.server = server;
    this.base = `http://127.0.0.1:${port}`;
  }

  /** A fresh page address under `name` (a readable part of the path). */
  add(name: string, page: Page): string {
    const id = `${name}-${randomBytes(6).toString("hex")}`;
    this.pages.set(id, page);
    return `${this.base}/signin/${id}`;
  }

  remove(url: string | undefined): void {
    if (url) this.pages.delete(url.slice(url.lastIndexOf("/") + 1));
  }

  async close(): Promise<void> {
    const server = this.server;
    this.server = undefined;
    if (server) await closeServer(server);
  }
}

/** A code as a sign-in page shows it. */
export const pageCode = () => `QM-${randomBytes(3).toString("hex").toUpperCase()}`;
