// GitHub as the agent reaches it, through the code host: device-code sign-in, repository links,
// and pushes of the project's versions.
import { randomBytes } from "node:crypto";
import { badRequest, HttpError } from "../lib/http.ts";
import { projectGit } from "./git.ts";
import { KeyedLock } from "./keyed-lock.ts";
import type { ProjectStore } from "./projects.ts";

const REPO_NAME = /^[A-Za-z0-9._-]{1,100}$/;
export const TOKEN_REFUSED = "GitHub refused the token: sign in to GitHub again.";

interface HostAnswer {
  status: number;
  body: Record<string, unknown>;
}

export class GitHubService {
  /** The page's sign-in ids and the device codes behind them (the device code stays here). */
  private readonly signIns = new Map<string, string>();
  private readonly pushes = new KeyedLock();

  constructor(
    private readonly hostUrl: string,
    private readonly projects: ProjectStore,
  ) {}

  async start() {
    const { body } = await this.call("POST", "/login/device/code");
    const id = randomBytes(6).toString("hex");
    this.signIns.set(id, String(body.device_code));
    return { id, verificationUri: String(body.verification_uri), userCode: String(body.user_code) };
  }

  async poll(id: string) {
    const deviceCode = this.signIns.get(id);
    if (!deviceCode) return { status: "failed", reason: "This sign-in expired. Start again." };
    const { body } = await this.call("POST", "/login/oauth/access_token", undefined, {
      device_code: deviceCode,
    });
    if (typeof body.access_token === "string") {
      this.signIns.delete(id);
      return { status: "done", token: body.access_token };
    }
    if (body.error === "authorization_pending") return { status: "pending" };
    this.signIns.delete(id);
    const reason =
      body.error === "access_denied"
        ? "The sign-in was denied on GitHub."
        : "This sign-in expired. Start again.";
    return { status: "failed", reason };
  }

  async whoami(token: string) {
    return { login: await this.login(token) };
  }

  /** Links the project to a repository of the token's owner (made when missing), then pushes. */
  async link(projectId: string, token: string, name: string, isPrivate: boolean) {
    if (!REPO_NAME.test(name) || name === "." || name === "..")
      throw badRequest('repository name may hold letters, digits, ".", "_" and "-"');
    const owner = await this.login(token);
    let repo = await this.call("GET", `/repos/${owner}/${name}`, token);
    if (repo.status === 404)
      repo = await this.call("POST", "/user/repos", token, { name, private: isPrivate });
    if (repo.status >= 300)
      throw new HttpError(502, String(repo.body.error ?? "GitHub did not make the repository"));
    await this.projects.update(projectId, (project) => {
      project.github = {
        owner,
        repo: name,
        url: String(repo.body.html_url),
        private: repo.body.private !== false,
      };
    });
    return this.push(projectId, token);
  }

  /** Pushes the project's versions to its linked repository, keeping `pushedAt` or `problem`. */
  push(projectId: string, token: string): Promise<{ pushed: boolean; reason?: string }> {
    return this.pushes.run(projectId, async () => {
      const link = this.projects.get(projectId).github;
      if (!link) throw badRequest("this project has no repository link");
      const problem = await this.pushProblem(
        projectId,
        `${this.hostUrl}/${link.owner}/${link.repo}.git`,
        token,
      );
      await this.projects.update(projectId, (record) => {
        if (!record.github) return;
        if (problem) record.github.problem = problem;
        else {
          record.github.pushedAt = new Date().toISOString();
          delete record.github.problem;
        }
      });
      return problem ? { pushed: false, reason: problem } : { pushed: true };
    });
  }

  /** Pushes a new version when the project is linked; nothing otherwise. */
  async pushIfLinked(projectId: string, token: string): Promise<void> {
    if (this.projects.get(projectId).github) await this.push(projectId, token);
  }

  private async pushProblem(projectId: string, remote: string, token: string): Promise<string | undefined> {
    if ((await this.call("GET", "/user", token)).status === 401) return TOKEN_REFUSED;
    try {
      await projectGit.push(this.projects.dir(projectId), remote, token);
      return undefined;
    } catch (error) {
      return pushFailure(error instanceof Error ? error.message : String(error));
    }
  }

  private async login(token: string): Promise<string> {
    const { status, body } = await this.call("GET", "/user", token);
    if (status === 401) throw new HttpError(401, "Bad credentials");
    if (status >= 300 || typeof body.login !== "string") throw new HttpError(502, "GitHub did not answer");
    return body.login;
  }

  private async call(method: string, path: string, token?: string, body?: unknown): Promise<HostAnswer> {
    let response: Response;
    try {
      response = await fetch(`${this.hostUrl}${path}`, {
        method,
        headers: {
          accept: "application/json",
          ...(body === undefined ? {} : { "content-type": "application/json" }),
          ...(token === undefined ? {} : { authorization: `Bearer ${token}` }),
        },
        ...(body === undefined ? {} : { body: JSON.stringify(body) }),
      });
    } catch {
      throw new HttpError(502, "GitHub could not be reached.");
    }
    const parsed = (await response.json().catch(() => ({}))) as Record<string, unknown>;
    return { status: response.status, body: parsed ?? {} };
  }
}

/** Why git's push failed, in words for the person: git's own last error line. */
function pushFailure(message: string): string {
  if (/\[rejected\]|non-fast-forward|fetch first/.test(message))
    return "GitHub refused the push: the repository holds versions this project does not have.";
  if (/error: 401|Authentication failed|could not read Username/.test(message)) return TOKEN_REFUSED;
  const status = /returned error: (\d{3})/.exec(message)?.[1];
  if (status) return `GitHub refused the push: the server answered ${status}.`;
  const lines = message.split("\n").map((line) => line.replace(/^(git push failed: )?(fatal|error): /, ""));
  const last = lines.filter((line) => line.trim() !== "").pop() ?? "the push failed";
  return `GitHub refused the push: ${last.trim()}`;
}

export const requireToken = (value: unknown): string => {
  if (typeof value !== "string" || value === "") throw badRequest("token is required");
  return value;
};
