// Project versions kept in the project's own git repository.
import { execFile } from "node:child_process";
import { notFound } from "../lib/http.ts";

export interface ProjectVersion {
  sha: string;
  /** The whole message without the agent's trailers: a run's version holds its prompt. */
  message: string;
  /** ISO time. */
  at: string;
  files: number;
  engine?: string;
}

export interface FileChange {
  kind: "added" | "removed" | "changed";
  path: string;
}

const ENGINE_TRAILER = "Quillmoor-Engine";
/** Read at each call, so git sees the environment as the agent left it (without its token). */
const gitEnv = () => ({
  ...process.env,
  GIT_CONFIG_GLOBAL: "/dev/null",
  GIT_CONFIG_NOSYSTEM: "1",
  GIT_AUTHOR_NAME: "Quillmoor",
  GIT_AUTHOR_EMAIL: "agent@quillmoor.invalid",
  GIT_COMMITTER_NAME: "Quillmoor",
  GIT_COMMITTER_EMAIL: "agent@quillmoor.invalid",
});

function git(dir: string, args: string[], extraEnv: Record<string, string> = {}): Promise<string> {
  return new Promise((resolve, reject) => {
    execFile(
      "git",
      ["-C", dir, ...args],
      { env: { ...gitEnv(), ...extraEnv }, maxBuffer: 64 * 1024 * 1024 },
      (error, stdout, stderr) => {
        if (error) reject(new Error(`git ${args[0]} failed: ${stderr.trim() || error.message}`));
        else resolve(stdout);
      },
    );
  });
}

const SHA = /^[0-9a-f]{4,40}$/;

export const projectGit = {
  async init(dir: string): Promise<void> {
    await git(dir, ["init", "-q", "-b", "main"]);
  },

  /** Records every change of the working tree as a version; false when nothing changed. */
  async commit(dir: string, message: string, engine?: string): Promise<boolean> {
    await git(dir, ["add", "-A"]);
    const status = await git(dir, ["status", "--porcelain"]);
    if (status.trim() === "") return false;
    const args = ["commit", "-q", "-m", message];
    if (engine) args.push("--trailer", `${ENGINE_TRAILER}: ${engine}`);
    await git(dir, args);
    return true;
  },

  async history(dir: string, limit: number): Promise<ProjectVersion[]> {
    let out: string;
    try {
      out = await git(dir, [
        "log",
        `-n${limit}`,
        "--name-only",
        `--format=%x1e%H%x1f%ct%x1f%B%x1f%(trailers:key=${ENGINE_TRAILER},valueonly,separator=)%x1f`,
      ]);
    } catch {
      return []; // no version yet
    }
    return out
      .split("\x1e")
      .filter((record) => record.trim() !== "")
      .map((record) => {
        const [sha, seconds, message, engine, names] = record.split("\x1f");
        const files = names.split("\n").filter((line) => line.trim() !== "").length;
        const version: ProjectVersion = {
          sha,
          message: withoutTrailers(message),
          at: new Date(Number(seconds) * 1000).toISOString(),
          files,
        };
        if (engine.trim()) version.engine = engine.trim();
        return version;
      });
  },

  async changes(dir: string, sha: string): Promise<FileChange[]> {
    const commit = await resolveCommit(dir, sha);
    const out = await git(dir, ["diff-tree", "--no-commit-id", "-r", "--root", "--name-status", commit]);
    return out
      .split("\n")
      .filter(Boolean)
      .map((line) => {
        const [status, path] = line.split("\t");
        const kind = status === "A" ? "added" : status === "D" ? "removed" : "changed";
        return { kind, path };
      });
  },

  /** Records saved edits that no version holds yet, so what comes next cannot lose them. */
  async keepSavedEdits(dir: string, before: string): Promise<void> {
    await projectGit.commit(dir, `Saved edits, kept before ${before}`);
  },

  /**
   * Pushes the current version to `main` of a remote repository. The token travels only as an
   * extra request header set through git's environment: never in the URL, the arguments, a config
   * file or a log.
   */
  async push(dir: string, remoteUrl: string, token: string): Promise<void> {
    await git(dir, ["push", "--quiet", remoteUrl, "HEAD:refs/heads/main"], {
      GIT_TERMINAL_PROMPT: "0",
      GIT_ASKPASS: "false",
      GIT_CONFIG_COUNT: "1",
      GIT_CONFIG_KEY_0: "http.extraHeader",
      GIT_CONFIG_VALUE_0: `Authorization: Bearer ${token}`,
    });
  },

  /** Puts the working tree back to a version and records that as a new version. */
  async restore(dir: string, sha: string): Promise<boolean> {
    const commit = await resolveCommit(dir, sha);
    await projectGit.keepSavedEdits(dir, `restoring ${commit.slice(0, 7)}`);
    const differs = await git(dir, ["diff", "--cached", "--name-only", commit]);
    if (differs.trim() === "") return false;
    await git(dir, ["read-tree", "--reset", "-u", commit]);
    // Nothing new to record when the version restored is the newest one.
    await projectGit.commit(dir, `Restore version ${commit.slice(0, 7)}`);
    return true;
  },
};

/** The message as written, without the engine trailer git keeps at its end. */
function withoutTrailers(message: string): string {
  const lines = message.trimEnd().split("\n");
  while (lines.length > 1 && lines[lines.length - 1].startsWith(`${ENGINE_TRAILER}:`)) lines.pop();
  return lines.join("\n").trimEnd();
}

async function resolveCommit(dir: string, sha: string): Promise<string> {
  if (!SHA.test(sha)) throw notFound(`unknown version ${sha}`);
  try {
    return (await git(dir, ["rev-parse", "--verify", "--quiet", `${sha}^{commit}`])).trim();
  } catch {
    throw notFound(`unknown version ${sha}`);
  }
}
