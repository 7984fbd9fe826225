// The repository menu's decisions: the repository name made from a project name, which step the
// panel shows, and the one error line it shows.

/** A GitHub repository name from a project name; "quillmoor-project" when nothing usable is left. */
export function repoSlug(name: string): string {
  const slug = name
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9._-]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 100);
  return slug || "quillmoor-project";
}

export type GitHubStep = "linked" | "link" | "waiting" | "connect";

export function githubStep(state: {
  login: string | null | undefined;
  linked: boolean;
  /** A device sign-in has started; its polled status, when answered. */
  signIn: { status?: string } | null;
}): GitHubStep {
  if (state.login) return state.linked ? "linked" : "link";
  if (state.signIn && state.signIn.status !== "done" && state.signIn.status !== "failed") return "waiting";
  return "connect";
}

export interface GitHubFailures {
  start?: Error | null;
  signInReason?: string;
  /** Storing the token of a finished sign-in. */
  tokenStore?: string | null;
  link?: Error | null;
  push?: Error | null;
  unlink?: Error | null;
  pushAnswer?: { pushed: boolean; reason?: string };
  /** Forgetting the sign-in, opening the page, copying the code. */
  other?: string | null;
}

/** The first failure present, in the order the panel's steps happen. */
export function githubErrorLine(failures: GitHubFailures): string | null {
  const answer = failures.pushAnswer;
  return (
    failures.start?.message ??
    failures.signInReason ??
    failures.tokenStore ??
    failures.link?.message ??
    failures.push?.message ??
    failures.unlink?.message ??
    (answer && !answer.pushed ? (answer.reason ?? "The push did not go through.") : null) ??
    failures.other ??
    null
  );
}
