// Projects that run as cloud agents: moving them up and back, their state, and the team's list.
import { escaped, send } from "./endpoint";
import { outside } from "./outside";
import { agentJson } from "./request";

/** A project's cloud record as the agent reports it. */
export interface CloudState {
  provider?: string;
  state?: string;
  step?: string;
  shared?: boolean;
  joined?: boolean;
  manages?: boolean;
  hostVersion?: string;
}

export interface TeamProject {
  ref: string;
  name: string;
  state: string;
  open: boolean;
}

/** The members a view reads, by type; absent for a project that runs on this computer. */
export function readCloudState(raw: unknown): CloudState | undefined {
  const cloud = outside(raw);
  if (!cloud.isRecord) return undefined;
  return {
    provider: cloud.text("provider"),
    state: cloud.text("state"),
    step: cloud.text("step"),
    shared: cloud.boolean("shared"),
    joined: cloud.boolean("joined"),
    manages: cloud.boolean("manages"),
    hostVersion: cloud.text("hostVersion"),
  };
}

/**
 * The project's cloud record with what a status answer says laid over it: only the members the
 * answer holds, so an answer that carries just the state keeps the provider and the rest.
 */
export function withCloudStatus(record: CloudState, answer: CloudState | null | undefined): CloudState {
  const merged = { ...record };
  if (answer === undefined || answer === null) return merged;
  for (const [name, value] of Object.entries(answer)) {
    if (value !== undefined) Object.assign(merged, { [name]: value });
  }
  return merged;
}

function readTeamProject(raw: unknown): TeamProject | undefined {
  const project = outside(raw);
  const ref = project.text("ref");
  if (ref === undefined) return undefined;
  return {
    ref,
    name: project.text("name") ?? "",
    state: project.text("state") ?? "",
    open: project.boolean("open") ?? false,
  };
}

const cloudPath = (id: string, action?: string) =>
  `/projects/${escaped(id)}/cloud${action === undefined ? "" : `/${action}`}`;

/** An action that sends only the credentials and answers nothing the page reads. */
const withCredentials =
  (action: string) =>
  async (id: string, credentials: object): Promise<void> => {
    await agentJson(cloudPath(id, action), send("POST", { credentials }));
  };

const cloudAnswer = async (path: string, init?: RequestInit) => ({
  cloud: readCloudState(outside(await agentJson(path, init)).value("cloud")),
});

export const cloudEndpoints = {
  info: (id: string) => cloudAnswer(cloudPath(id)),
  status: (id: string, credentials: object) =>
    cloudAnswer(cloudPath(id, "status"), send("POST", { credentials })),
  moveUp: async (id: string, provider: string, credentials: object, options: { share?: boolean } = {}) => {
    await agentJson(cloudPath(id), send("POST", { provider, credentials, ...options }));
  },
  update: withCredentials("update"),
  share: async (id: string, credentials: object, share: boolean) => {
    await agentJson(cloudPath(id, "share"), send("POST", { credentials, share }));
  },
  leave: async (id: string) => {
    await agentJson(cloudPath(id, "leave"), { method: "POST", body: "{}" });
  },
  back: withCredentials("return"),
  pause: withCredentials("pause"),
  resume: withCredentials("resume"),
  restore: withCredentials("restore"),
  team: async (credentials: object): Promise<{ projects: TeamProject[] }> => ({
    projects: outside(await agentJson("/cloud/team", send("POST", { credentials }))).list(
      "projects",
      readTeamProject,
    ),
  }),
  join: (ref: string, credentials: object) =>
    agentJson<{ projectId: string }>(`/cloud/team/${escaped(ref)}/join`, send("POST", { credentials })),
};

export const cloudKeys = {
  teamProjects: ["team-projects"] as const,
  info: (id: string) => ["cloud-info", id] as const,
  status: (id: string) => ["cloud-status", id] as const,
};
