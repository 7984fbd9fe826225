// Git's smart HTTP, answered by `git http-backend` as a CGI program.
import { spawn } from "node:child_process";
import type { IncomingMessage, ServerResponse } from "node:http";

export interface GitRequest {
  req: IncomingMessage;
  res: ServerResponse;
  /** The repositories' root. */
  projectRoot: string;
  /** `/<owner>/<repo>.git/<git path>`. */
  pathInfo: string;
  query: string;
  /** The signed-in login: http-backend accepts pushes only from a known user. */
  user: string;
}

const HEADER_END = /\r?\n\r?\n/;

export function serveGit({ req, res, projectRoot, pathInfo, query, user }: GitRequest): void {
  const env: NodeJS.ProcessEnv = {
    PATH: process.env.PATH,
    GIT_CONFIG_GLOBAL: "/dev/null",
    GIT_CONFIG_NOSYSTEM: "1",
    GIT_PROJECT_ROOT: projectRoot,
    GIT_HTTP_EXPORT_ALL: "1",
    PATH_INFO: pathInfo,
    QUERY_STRING: query,
    REQUEST_METHOD: req.method ?? "GET",
    CONTENT_TYPE: req.headers["content-type"] ?? "",
    REMOTE_USER: user,
    REMOTE_ADDR: "127.0.0.1",
  };
  if (req.headers["content-length"]) env.CONTENT_LENGTH = req.headers["content-length"];
  if (req.headers["content-encoding"]) env.HTTP_CONTENT_ENCODING = req.headers["content-encoding"];
  const protocol = req.headers["git-protocol"];
  if (typeof protocol === "string") env.GIT_PROTOCOL = protocol;

  const child = spawn("git", ["http-backend"], { env, stdio: ["pipe", "pipe", "ignore"] });
  req.pipe(child.stdin);
  child.stdin.on("error", () => undefined);

  let head = Buffer.alloc(0);
  let started = false;
  child.stdout.on("data", (chunk: Buffer) => {
    if (started) {
      res.write(chunk);
      return;
    }
    head = Buffer.concat([head, chunk]);
    const text = head.toString("latin1");
    const end = HEADER_END.exec(text);
    if (!end) return;
    started = true;
    const { status, headers } = cgiHeaders(text.slice(0, end.index));
    res.writeHead(status, headers);
    res.write(head.subarray(end.index + end[0].length));
  });
  child.on("close", () => {
    if (!started) res.writeHead(502, { "content-type": "text/plain" }).end("git http-backend gave no answer");
    else res.end();
  });
  child.on("error", () => {
    if (!res.headersSent) res.writeHead(500).end();
  });
}

function cgiHeaders(text: string): { status: number; headers: Record<string, string> } {
  let status = 200;
  const headers: Record<string, string> = {};
  for (const line of text.split(/\r?\n/)) {
    const colon = line.indexOf(":");
    if (colon < 0) continue;
    const name = line.slice(0, colon).trim();
    const value = line.slice(colon + 1).trim();
    if (name.toLowerCase() === "status") status = Number.parseInt(value, 10) || 500;
    else headers[name] = value;
  }
  return { status, headers };
}
