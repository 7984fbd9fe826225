// The loopback end of the hosted account sign-in: a one-off listener that receives the browser's redirect.
import { createServer, type Server } from "node:http";
import { closeServer, listenLoopback } from "../lib/http.ts";

type Result =
  | { status: "idle" }
  | { status: "waiting" }
  | { status: "done"; code: string }
  | { status: "error"; error: string };

const PAGE = (title: string) =>
  `<!doctype html><meta charset="utf-8"><title>${title}</title><p>${title}</p><p>You can close this tab and return to Quillmoor.</p>`;

export class HostedSignIn {
  private result: Result = { status: "idle" };
  private server: Server | undefined;

  /** Opens a fresh listener (replacing any earlier one) and answers its address. */
  async start(): Promise<{ redirectTo: string }> {
    await this.close();
    this.result = { status: "waiting" };
    const server = createServer((req, res) => {
      const url = new URL(req.url ?? "/", "http://127.0.0.1");
      if (url.pathname !== "/auth/callback" || this.server !== server) {
        res.writeHead(404).end();
        return;
      }
      const code = url.searchParams.get("code");
      const problem = url.searchParams.get("error_description") ?? url.searchParams.get("error");
      if (code) this.result = { status: "done", code };
      else this.result = { status: "error", error: problem ?? "The sign-in did not return a code." };
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      res.on("finish", () => void this.close());
      res.end(PAGE(code ? "Signed in" : "Sign-in failed"));
    });
    const port = await listenLoopback(server);
    this.server = server;
    return { redirectTo: `http://127.0.0.1:${port}/auth/callback` };
  }

  status(): Result {
    return this.result;
  }

  async cancel(): Promise<void> {
    await this.close();
    this.result = { status: "idle" };
  }

  async close(): Promise<void> {
    const server = this.server;
    this.server = undefined;
    if (server) await closeServer(server);
  }
}
