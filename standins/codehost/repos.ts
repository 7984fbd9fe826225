// Bare repositories on disk, one folder per owner.
import { execFile } from "node:child_process";
import { access, mkdir } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const NAME = /^[A-Za-z0-9._-]{1,100}$/;

export interface RepoRecord {
  name: string;
  owner: { login: string };
  private: boolean;
  html_url: string;
  clone_url: string;
}

export class Repos {
  /** Visibility of each repository made here; a stand-in restarted fresh starts empty. */
  private readonly visibility = new Map<string, boolean>();

  constructor(
    readonly root: string,
    private readonly baseUrl: () => string,
  ) {}

  static validName(name: string): boolean {
    return NAME.test(name) && name !== "." && name !== ".." && !name.endsWith(".git");
  }

  dir(owner: string, name: string): string {
    return join(this.root, owner, `${name}.git`);
  }

  async exists(owner: string, name: string): Promise<boolean> {
    if (!Repos.validName(owner) || !Repos.validName(name)) return false;
    return access(this.dir(owner, name)).then(
      () => true,
      () => false,
    );
  }

  async create(owner: string, name: string, isPrivate: boolean): Promise<RepoRecord> {
    const dir = this.dir(owner, name);
    await mkdir(dir, { recursive: true });
    await run("git", ["init", "-q", "--bare", "-b", "main", dir], {
      env: { ...process.env, GIT_CONFIG_GLOBAL: "/dev/null", GIT_CONFIG_NOSYSTEM: "1" },
    });
    this.visibility.set(`${owner}/${name}`, isPrivate);
    return this.record(owner, name);
  }

  record(owner: string, name: string): RepoRecord {
    const html = `${this.baseUrl()}/${owner}/${name}`;
    return {
      name,
      owner: { login: owner },
      private: this.visibility.get(`${owner}/${name}`) ?? true,
      html_url: html,
      clone_url: `${html}.git`,
    };
  }
}
