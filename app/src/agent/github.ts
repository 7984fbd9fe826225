// The GitHub sign-in run by the agent and a project's repository link: linking, pushing, unlinking.
import { escaped, send } from "./endpoint";
import { agentJson, agentRead } from "./request";

export interface GitHubLink {
  owner: string;
  repo: string;
  url: string;
  private: boolean;
  /** Time of the last push; absent before the first. */
  pushedAt?: string;
  /** Why the last push failed; absent when it did not. */
  problem?: string;
}

export const githubEndpoints = {
  start: () =>
    agentJson<{ id: string; verificationUri: string; userCode: string }>("/github/signin", send("POST")),
  /** Still pending while the agent has nothing to say. */
  poll: (signinId: string) =>
    agentRead<{ status: "pending" | "done" | "failed"; token?: string; reason?: string }>(
      `/github/signin/${escaped(signinId)}`,
      { status: "pending" },
    ),
  whoami: (token: string) => agentJson<{ login: string }>("/github/whoami", send("POST", { token })),
  link: (id: string, link: { token: string; name: string; private: boolean }) =>
    agentJson<void>(`/projects/${escaped(id)}/github`, send("POST", link)),
  push: (id: string, token: string) =>
    agentJson<{ pushed: boolean; reason?: string }>(
      `/projects/${escaped(id)}/github/push`,
      send("POST", { token }),
    ),
  unlink: (id: string) => agentJson<void>(`/projects/${escaped(id)}/github`, send("DELETE")),
};

export const githubKeys = {
  identity: ["github", "me"] as const,
  signIn: (signInId: string) => ["github", "signin", signInId] as const,
};
