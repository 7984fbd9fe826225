// The code host stand-in on 127.0.0.1: device-code sign-in with a page to approve or deny it,
// `/user`, repositories made on request, and git's smart HTTP on bare repositories for holders of
// a valid token.
import { mkdtemp, rm } from "node:fs/promises";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  closeServer,
  contextFor,
  handled,
  HttpError,
  listenLoopback,
  notFound,
  readBody,
  respond,
  Router,
  sendError,
} from "../lib/http.ts";
import { Accounts } from "./accounts.ts";
import { serveGit } from "./git-http.ts";
import { answerPage, devicePage } from "./pages.ts";
import { Repos } from "./repos.ts";

export interface CodeHostOptions {
  /** Where the bare repositories go; a temporary folder removed on close when absent. */
  reposDir?: string;
  port?: number;
}

/** Test settings; the caller may change them while the host runs. */
export interface CodeHostSettings {
  /** Every push is refused with 403. */
  rejectPushes: boolean;
}

export interface RunningCodeHost {
  url: string;
  reposDir: string;
  settings: CodeHostSettings;
  /** Method and path of every request (never its headers: they carry tokens). */
  requests: { method: string; path: string }[];
  /** Makes every token handed out so far invalid, as revoking the app's access would. */
  revokeTokens(): void;
  /** The bare repository's folder. */
  repoDir(owner: string, repo: string): string;
  close(): Promise<void>;
}

const GIT_PATH = /^\/([^/]+)\/([^/]+)\.git(\/(?:info\/refs|git-upload-pack|git-receive-pack))$/;

export async function startCodeHost(options: CodeHostOptions = {}): Promise<RunningCodeHost> {
  const ownsDir = !options.reposDir;
  const reposDir = options.reposDir ?? (await mkdtemp(join(tmpdir(), "quillmoor-codehost-")));
  const settings: CodeHostSettings = { rejectPushes: false };
  const requests: RunningCodeHost["requests"] = [];
  const accounts = new Accounts();
  let base = "";
  const repos = new Repos(reposDir, () => base);
  const router = apiRoutes(accounts, repos, () => base);

  const server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const method = req.method ?? "GET";
    requests.push({ method, path: url.pathname });
    const git = GIT_PATH.exec(url.pathname);
    const handle = async () => {
      if (git) {
        const [, owner, repo, rest] = git;
        const login = accounts.loginOf(presentedToken(req));
        const pushing =
          rest === "/git-receive-pack" || url.searchParams.get("service") === "git-receive-pack";
        if (!login) {
          res.writeHead(401, { "www-authenticate": 'Basic realm="code host"', "content-type": "text/plain" });
          res.end("Bad credentials");
          return;
        }
        if (!(await repos.exists(owner, repo))) throw notFound("Repository not found.");
        if (pushing && (settings.rejectPushes || login !== owner)) {
          res.writeHead(403, { "content-type": "text/plain" }).end("Pushes to this repository are refused.");
          return;
        }
        serveGit({
          req,
          res,
          projectRoot: reposDir,
          pathInfo: url.pathname,
          query: url.search.slice(1),
          user: login,
        });
        return;
      }
      const { handler, params } = router.match(method, url.pathname);
      await respond(contextFor(req, res, url, params), handler);
    };
    handle().catch((error: unknown) => sendError(res, error));
  });
  const port = await listenLoopback(server, options.port ?? 0);
  base = `http://127.0.0.1:${port}`;
  return {
    url: base,
    reposDir,
    settings,
    requests,
    revokeTokens: () => accounts.revokeAll(),
    repoDir: (owner, repo) => repos.dir(owner, repo),
    async close() {
      await closeServer(server);
      if (ownsDir) await rm(reposDir, { recursive: true, force: true });
    },
  };
}

function apiRoutes(accounts: Accounts, repos: Repos, base: () => string): Router {
  const router = new Router();
  const signedIn = (req: IncomingMessage): string => {
    const login = accounts.loginOf(presentedToken(req));
    if (!login) throw new HttpError(401, "Bad credentials");
    return login;
  };

  router.post("/login/device/code", () => {
    const { deviceCode, userCode } = accounts.startDevice();
    return {
      device_code: deviceCode,
      user_code: userCode,
      verification_uri: `${base()}/login/device`,
      expires_in: 900,
      interval: 5,
    };
  });
  router.post("/login/oauth/access_token", async ({ req }) => {
    const deviceCode = (await formOrJson(req)).device_code;
    return accounts.poll(typeof deviceCode === "string" ? deviceCode : "");
  });
  router.get("/login/device", ({ res }) => html(res, devicePage()));
  router.post("/login/device", async ({ req, res }) => {
    const form = await formOrJson(req);
    const code = typeof form.user_code === "string" ? form.user_code : "";
    const approve = form.action === "approve";
    const known = accounts.answer(code, approve);
    return html(res, answerPage(known ? (approve ? "approved" : "denied") : "unknown", code));
  });

  router.get("/user", ({ req }) => ({ login: signedIn(req) }));
  router.get("/repos/:owner/:repo", async ({ req, params }) => {
    signedIn(req);
    if (!(await repos.exists(params.owner, params.repo))) throw notFound("Not Found");
    return repos.record(params.owner, params.repo);
  });
  router.post("/user/repos", async ({ req, res, json }) => {
    const login = signedIn(req);
    const body = await json();
    const name = typeof body.name === "string" ? body.name : "";
    if (!Repos.validName(name)) throw new HttpError(422, "Repository name is not valid.");
    if (await repos.exists(login, name)) throw new HttpError(422, "name already exists on this account");
    const record = await repos.create(login, name, body.private !== false);
    res.writeHead(201, { "content-type": "application/json" }).end(JSON.stringify(record));
    return handled;
  });
  return router;
}

function html(res: ServerResponse, body: string) {
  res.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(body);
  return handled;
}

async function formOrJson(req: IncomingMessage): Promise<Record<string, unknown>> {
  const raw = (await readBody(req, 64 * 1024)).toString("utf8");
  if ((req.headers["content-type"] ?? "").includes("application/json")) {
    try {
      return JSON.parse(raw || "{}") as Record<string, unknown>;
    } catch {
      return {};
    }
  }
  return Object.fromEntries(new URLSearchParams(raw));
}

/** The token of `Bearer <t>`, `token <t>` or Basic with the token as password. */
function presentedToken(req: IncomingMessage): string | undefined {
  const header = req.headers.authorization ?? "";
  const [scheme, value = ""] = header.split(" ", 2);
  if (/^(bearer|token)$/i.test(scheme)) return value || undefined;
  if (/^basic$/i.test(scheme)) {
    const decoded = Buffer.from(value, "base64").toString("utf8");
    const colon = decoded.indexOf(":");
    return colon >= 0 ? decoded.slice(colon + 1) || undefined : undefined;
  }
  return undefined;
}
