// The Hub's repositories, read from a fixture folder: <kind>/<owner>/<name>/<files>, kind being
// "models", "datasets" or "spaces". Every branch has one fixed commit.
import { createHash } from "node:crypto";
import { readdir, readFile, stat } from "node:fs/promises";
import path from "node:path";

export const repoKinds = ["models", "datasets", "spaces"] as const;
export type RepoKind = (typeof repoKinds)[number];

export interface TreeEntry {
  type: "file" | "directory";
  path: string;
  size: number;
  oid: string;
}

/** The fixed commit of a branch of a repository. */
export function commitOf(kind: RepoKind, repo: string, branch: string): string {
  return createHash("sha1").update(`${kind}/${repo}@${branch}`).digest("hex");
}

export class HubRepos {
  constructor(
    readonly root: string,
    readonly branches: readonly string[],
  ) {}

  private folder(kind: RepoKind, repo: string): string | undefined {
    const [owner, name, ...rest] = repo.split("/");
    if (!owner || !name || rest.length > 0) return undefined;
    if ([owner, name].some((part) => part === "." || part === "..")) return undefined;
    return path.join(this.root, kind, owner, name);
  }

  async exists(kind: RepoKind, repo: string): Promise<boolean> {
    const folder = this.folder(kind, repo);
    return folder !== undefined && (await stat(folder).catch(() => undefined))?.isDirectory() === true;
  }

  /** The commit a revision names: a branch's, or a commit itself. */
  resolveRevision(kind: RepoKind, repo: string, revision: string): string | undefined {
    const commits = this.branches.map((branch) => commitOf(kind, repo, branch));
    const byBranch = this.branches.indexOf(revision);
    if (byBranch !== -1) return commits[byBranch];
    return commits.includes(revision) ? revision : undefined;
  }

  /** A file's path on disk, when it lies inside the repository. */
  filePath(kind: RepoKind, repo: string, file: string): string | undefined {
    const folder = this.folder(kind, repo);
    if (!folder) return undefined;
    const full = path.resolve(folder, file);
    return full.startsWith(folder + path.sep) ? full : undefined;
  }

  async readFile(kind: RepoKind, repo: string, file: string): Promise<Buffer | undefined> {
    const full = this.filePath(kind, repo, file);
    if (!full) return undefined;
    return readFile(full).catch(() => undefined);
  }

  /** Entries under `folder` (the repository's top when empty), in path order. */
  async tree(
    kind: RepoKind,
    repo: string,
    folder: string,
    recursive: boolean,
  ): Promise<TreeEntry[] | undefined> {
    const top = this.folder(kind, repo);
    const start = folder === "" ? top : this.filePath(kind, repo, folder);
    if (!top || !start) return undefined;
    const entries: TreeEntry[] = [];
    const walk = async (dir: string): Promise<boolean> => {
      const names = await readdir(dir, { withFileTypes: true }).catch(() => undefined);
      if (!names) return false;
      for (const entry of names.sort((a, b) => (a.name < b.name ? -1 : 1))) {
        const full = path.join(dir, entry.name);
        const rel = path.relative(top, full).split(path.sep).join("/");
        if (entry.isDirectory()) {
          entries.push({
            type: "directory",
            path: rel,
            size: 0,
            oid: hashOf(rel),
          });
          if (recursive) await walk(full);
        } else if (entry.isFile()) {
          entries.push({
            type: "file",
            path: rel,
            size: (await stat(full)).size,
            oid: hashOf(rel),
          });
        }
      }
      return true;
    };
    return (await walk(start)) ? entries : undefined;
  }
}

const hashOf = (text: string) => createHash("sha1").update(text).digest("hex");
