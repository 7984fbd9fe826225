// Loopback servers for the load tests: a plain file server over a folder, and the Hub stand-in.
import { createServer, type Server } from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";

export interface FileServer {
  url: string;
  requests: string[];
  close(): Promise<void>;
}

export async function startFileServer(root: string): Promise<FileServer> {
  const requests: string[] = [];
  const server: Server = createServer((req, res) => {
    requests.push(req.url ?? "/");
    const file = path.join(root, decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname));
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(404, { connection: "close" }).end();
      return;
    }
    // A fresh connection per request: a kept-alive one that the server closes while the client
    // reuses it fails the fetch on a busy machine.
    const headers = { "access-control-allow-origin": "*", connection: "close" };
    readFile(file).then(
      (bytes) => res.writeHead(200, headers).end(bytes),
      () => res.writeHead(404, headers).end(),
    );
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as { port: number };
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

export interface HubFault {
  status?: number;
  retryAfter?: number;
  sha?: "missing" | "short";
  delayMs?: number;
  times?: number;
}

export interface RunningHub {
  url: string;
  requests: { method: string; url: string; status: number }[];
  fault(path: string, fault: HubFault): void;
  clearFaults(): void;
  settled(): Promise<void>;
  commitOf(kind: "models" | "datasets" | "spaces", repo: string, branch?: string): string;
  close(): Promise<void>;
}

/** The Hub stand-in, in-process. */
export async function startHub(options: { root: string; delayMs?: number }): Promise<RunningHub> {
  const standins = new URL("../../../../../standins/hub/index.ts", import.meta.url).href;
  const hub = (await import(/* @vite-ignore */ standins)) as {
    startHub(o: typeof options): Promise<RunningHub>;
  };
  return hub.startHub(options);
}
