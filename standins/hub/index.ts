// The Hugging Face Hub stand-in on 127.0.0.1: revision, recursive tree and resolve answers for
// model, dataset and space repositories from a fixture folder, with scripted faults per path and
// a log of every request.
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import { closeServer, listenLoopback } from "../lib/http.ts";
import { commitOf, HubRepos, type RepoKind } from "./repos.ts";

export { commitOf } from "./repos.ts";

/** What a path answers instead of its normal answer; `times` (default: always) counts down. */
export interface HubFault {
  status?: number;
  retryAfter?: number;
  /** A revision answer without `sha`, or with one too short. */
  sha?: "missing" | "short";
  delayMs?: number;
  times?: number;
}

export interface HubOptions {
  /** The fixture folder: <models|datasets|spaces>/<owner>/<name>/<files>. */
  root: string;
  /** Branches of every repository (default ["main"]), each with its fixed commit. */
  branches?: string[];
  /** A delay before every answer, as a distant server has. */
  delayMs?: number;
  port?: number;
}

export interface HubRequest {
  method: string;
  /** Path and query as asked. */
  url: string;
  status: number;
}

export interface RunningHub {
  port: number;
  /** The origin to use in place of the Hub's own. */
  url: string;
  requests: HubRequest[];
  /** Scripts a fault for one request path (percent-encoded as sent, without the query). */
  fault(path: string, fault: HubFault): void;
  clearFaults(): void;
  /** Resolves once no request is open: loads may leave abandoned preloads running. */
  settled(): Promise<void>;
  commitOf(kind: RepoKind, repo: string, branch?: string): string;
  close(): Promise<void>;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function send(
  res: ServerResponse,
  status: number,
  body: string | Buffer,
  type: string,
  extra: Record<string, string> = {},
) {
  res.writeHead(status, {
    "content-type": type,
    "content-length": Buffer.byteLength(body),
    "access-control-allow-origin": "*",
    "access-control-expose-headers": "retry-after, x-repo-commit",
    ...extra,
  });
  res.end(body);
}
const json = (res: ServerResponse, status: number, value: unknown) =>
  send(res, status, JSON.stringify(value), "application/json; charset=utf-8");

const apiPattern = /^\/api\/(models|datasets|spaces)\/([^/]+\/[^/]+)\/(revision|tree)\/([^/]+)(?:\/(.*))?$/;
const resolvePattern = /^\/(?:(datasets|spaces)\/)?([^/]+\/[^/]+)\/resolve\/([^/]+)\/(.+)$/;

export async function startHub(options: HubOptions): Promise<RunningHub> {
  const branches = options.branches ?? ["main"];
  const repos = new HubRepos(options.root, branches);
  const faults = new Map<string, HubFault>();
  const requests: HubRequest[] = [];

  const answer = async (req: IncomingMessage, res: ServerResponse, url: URL) => {
    const decode = (text: string) => decodeURIComponent(text);
    const fault = faults.get(url.pathname);
    if (fault) {
      if (fault.times !== undefined && --fault.times <= 0) faults.delete(url.pathname);
      if (fault.delayMs) await sleep(fault.delayMs);
      if (fault.status !== undefined) {
        const headers: Record<string, string> =
          fault.retryAfter === undefined ? {} : { "retry-after": String(fault.retryAfter) };
        return send(res, fault.status, `scripted ${fault.status}`, "text/plain", headers);
      }
    }
    if (req.method !== "GET" && req.method !== "HEAD") return json(res, 405, { error: "method not allowed" });

    const api = apiPattern.exec(url.pathname);
    if (api) {
      const [, kind, repo, action, revision, rest] = api as unknown as [
        string,
        RepoKind,
        string,
        string,
        string,
        string?,
      ];
      const name = decode(repo);
      if (!(await repos.exists(kind, name))) return json(res, 404, { error: "Repository not found" });
      const commit = repos.resolveRevision(kind, name, decode(revision));
      if (!commit) return json(res, 404, { error: "Invalid rev id" });
      if (action === "revision") {
        const record: Record<string, unknown> = { id: name };
        if (fault?.sha !== "missing") record.sha = fault?.sha === "short" ? commit.slice(0, 12) : commit;
        return json(res, 200, record);
      }
      const entries = await repos.tree(
        kind,
        name,
        decode(rest ?? ""),
        url.searchParams.get("recursive") === "true",
      );
      return entries ? json(res, 200, entries) : json(res, 404, { error: "Entry not found" });
    }

    const resolve = resolvePattern.exec(url.pathname);
    if (resolve) {
      const kind: RepoKind = (resolve[1] as RepoKind | undefined) ?? "models";
      const name = decode(resolve[2]);
      const commit = repos.resolveRevision(kind, name, decode(resolve[3]));
      const bytes = commit ? await repos.readFile(kind, name, decode(resolve[4])) : undefined;
      if (!commit || !bytes) return send(res, 404, "Entry not found", "text/plain");
      return send(res, 200, bytes, "application/octet-stream", {
        "x-repo-commit": commit,
      });
    }
    return json(res, 404, { error: "not found" });
  };

  let open = 0;
  const waiters: (() => void)[] = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    open++;
    res.on("close", () => {
      requests.push({
        method: req.method ?? "GET",
        url: req.url ?? "/",
        status: res.statusCode,
      });
      if (--open === 0) for (const wake of waiters.splice(0)) wake();
    });
    const delay = options.delayMs ? sleep(options.delayMs) : Promise.resolve();
    delay
      .then(() => answer(req, res, url))
      .catch((error: unknown) => {
        if (!res.headersSent) json(res, 500, { error: String(error) });
        else res.destroy();
      });
  });
  const port = await listenLoopback(server, options.port ?? 0);
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    requests,
    fault: (path, fault) => faults.set(path, { ...fault }),
    clearFaults: () => faults.clear(),
    settled: () => (open === 0 ? Promise.resolve() : new Promise<void>((resolve) => waiters.push(resolve))),
    commitOf: (kind, repo, branch = branches[0]) => commitOf(kind, repo, branch),
    close: () => closeServer(server),
  };
}
