// GitHub as the agent reaches it: device-code sign-in, and repository links that receive pushes.
import { randomBytes } from "node:crypto";
import { badRequest, HttpError } from "../lib/http.ts";

interface DeviceSignIn {
  id: string;
  userCode: string;
  polls: number;
  token?: string;
}

const LOGIN = "quillmoor-dev";
/** Polls answered "pending" before the person has typed the code on the GitHub page. */
const PENDING_POLLS = 1;

export class GitHubService {
  private readonly signIns = new Map<string, DeviceSignIn>();
  private readonly tokens = new Set<string>();

  start() {
    const signIn: DeviceSignIn = {
      id: randomBytes(6).toString("hex"),
      userCode: `${randomCode()}-${randomCode()}`,
      polls: 0,
    };
    this.signIns.set(signIn.id, signIn);
    return { id: signIn.id, verificationUri: "https://github.com/login/device", userCode: signIn.userCode };
  }

  poll(id: string) {
    const signIn = this.signIns.get(id);
    if (!signIn) return { status: "failed", reason: "This sign-in expired. Start again." };
    if (signIn.polls++ < PENDING_POLLS) return { status: "pending" };
    if (!signIn.token) {
      signIn.token = `gho_${randomBytes(18).toString("hex")}`;
      this.tokens.add(signIn.token);
    }
    return { status: "done", token: signIn.token };
  }

  whoami(token: string) {
    this.check(token);
    return { login: LOGIN };
  }

  /** The repository record for a new link. */
  link(token: string, name: string, isPrivate: boolean) {
    this.check(token);
    if (!/^[A-Za-z0-9._-]{1,100}$/.test(name))
      throw badRequest('repository name may hold letters, digits, ".", "_" and "-"');
    return { owner: LOGIN, repo: name, url: `https://github.com/${LOGIN}/${name}`, private: isPrivate };
  }

  /** Whether a push with this token would go through, and why not. */
  pushProblem(token: string): string | undefined {
    return this.tokens.has(token) ? undefined : "GitHub refused the token: sign in to GitHub again.";
  }

  private check(token: string): void {
    if (!this.tokens.has(token)) throw new HttpError(401, "Bad credentials");
  }
}

function randomCode(): string {
  const letters = "BCDFGHJKLMNPQRSTVWXZ0123456789";
  return Array.from(randomBytes(4), (byte) => letters[byte % letters.length]).join("");
}

export const requireToken = (value: unknown): string => {
  if (typeof value !== "string" || value === "") throw badRequest("token is required");
  return value;
};
