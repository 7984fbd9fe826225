// Access tokens for scripts and other agents: only their SHA-256 digests are kept, and each one is
// a bearer within its scope.
import { createHash, randomBytes, timingSafeEqual } from "node:crypto";
import { join } from "node:path";
import { badRequest, notFound } from "../lib/http.ts";
import { readJsonFile, writeJsonFile } from "../lib/files.ts";

export type TokenScope = "read" | "run" | "admin";

interface StoredToken {
  id: string;
  name: string;
  scope: TokenScope;
  createdAt: string;
  /** Only the digest is kept: the token's text is shown once. */
  sha256: string;
}

const SCOPES: readonly TokenScope[] = ["read", "run", "admin"];
const PROJECT_PATHS = /^\/(projects|runs)(\/|$)/;

const digest = (token: string) => createHash("sha256").update(token).digest();

/**
 * What a scope may call: `read` looks at projects and runs, `run` also changes them and starts runs,
 * `admin` reaches plug-ins, sign-ins and settings as well.
 */
export function scopeAllows(scope: TokenScope, method: string, path: string): boolean {
  if (scope === "admin") return true;
  if (!PROJECT_PATHS.test(path)) return false;
  return scope === "run" || method === "GET" || method === "HEAD";
}

export class AccessTokens {
  private readonly file: string;

  constructor(stateDir: string) {
    this.file = join(stateDir, "tokens.json");
  }

  private async stored(): Promise<StoredToken[]> {
    return (await readJsonFile<StoredToken[]>(this.file)) ?? [];
  }

  async list() {
    return (await this.stored()).map(({ id, name, scope, createdAt }) => ({ id, name, scope, createdAt }));
  }

  async create(name: string, scope: string): Promise<string> {
    if (!name.trim()) throw badRequest("name is required");
    if (!SCOPES.includes(scope as TokenScope)) throw badRequest("scope must be read, run or admin");
    const token = `qm_${randomBytes(24).toString("hex")}`;
    const entry: StoredToken = {
      id: `t-${randomBytes(6).toString("hex")}`,
      name,
      scope: scope as TokenScope,
      createdAt: new Date().toISOString(),
      sha256: digest(token).toString("hex"),
    };
    await writeJsonFile(this.file, [...(await this.stored()), entry]);
    return token;
  }

  async remove(id: string): Promise<void> {
    const list = await this.stored();
    if (!list.some((token) => token.id === id)) throw notFound("no such token");
    await writeJsonFile(
      this.file,
      list.filter((token) => token.id !== id),
    );
  }

  /** The scope of a presented token, or undefined when it is none of ours. */
  async scopeOf(presented: string): Promise<TokenScope | undefined> {
    const given = digest(presented);
    for (const token of await this.stored()) {
      const kept = Buffer.from(token.sha256, "hex");
      if (kept.length === given.length && timingSafeEqual(kept, given)) return token.scope;
    }
    return undefined;
  }
}
