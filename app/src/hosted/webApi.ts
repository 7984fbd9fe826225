// The maker's web API: the application's own calls, the community gallery and connected services.
import { appVersion } from "./appVersion";
import { experimentAssignment } from "./experimentAssignment";
import { flushFeedback, queueFeedback } from "./feedbackQueue";
import { groupConnectedAccounts, projectServices, type ConnectedAccount } from "./connectedServices";
import { accessToken } from "./hostedClient";
import { outside } from "../agent/outside";
import { openHosted } from "./hostedOpener";
import { hostedSettings } from "./hostedSettings";
import { jsonBody, pathPart, webApiJson, webApiPublicJson, type WebApiRecord } from "./webApiRequest";

export type { ExperimentAssignment } from "./experimentAssignment";
export type { FeedbackDelivery } from "./feedbackQueue";

export interface AppFeedback {
  message?: string;
  building?: string;
  blocked?: string;
  mayReply?: boolean;
  contact?: string;
}

/** An online template: a record of the built-in template form, keyed by `id`. */
export type TemplateCard = { id: string } & WebApiRecord;

export interface TeamMember {
  userId: string;
  email: string;
  role: string;
}

export interface TeamAnswer {
  team?: {
    name: string;
    role: string;
    members: TeamMember[];
    invitations: { id: string; email: string }[];
  } | null;
  invited?: { id: string; teamName: string }[];
}

export interface TeamSpendingAnswer {
  policy: { mode: string; vendors: { host: string; state: string }[] };
  signed: string;
  sig: string;
}

const feedbackFailedMessage = "Your feedback could not be sent. Try again in a moment.";
const templatesUnavailableMessage = "The template catalog is unavailable.";

const team = {
  get: () => webApiJson<TeamAnswer>("/api/team"),
  rename: (name: string) => webApiJson("/api/team", jsonBody("POST", { name })),
  invite: (email: string) => webApiJson("/api/team/invitations", jsonBody("POST", { email })),
  revoke: (invitationId: string) =>
    webApiJson(`/api/team/invitations/${pathPart(invitationId)}`, jsonBody("DELETE")),
  answer: (invitationId: string, action: "accept" | "decline") =>
    webApiJson(`/api/team/invitations/${pathPart(invitationId)}`, jsonBody("POST", { action })),
  remove: (memberId: string) => webApiJson(`/api/team/members/${pathPart(memberId)}`, jsonBody("DELETE")),
  setRole: (memberId: string, role: string) =>
    webApiJson(`/api/team/members/${pathPart(memberId)}`, jsonBody("POST", { role })),
  spending: () => webApiJson<TeamSpendingAnswer>("/api/team/spending"),
  setSpending: (mode: string, vendors: TeamSpendingAnswer["policy"]["vendors"]) =>
    webApiJson<TeamSpendingAnswer>("/api/team/spending", jsonBody("PUT", { mode, vendors })),
};

async function sendAppFeedback(feedback: AppFeedback): Promise<void> {
  const body: WebApiRecord = {};
  for (const member of ["message", "building", "blocked", "mayReply", "contact"] as const) {
    if (feedback[member] !== undefined) body[member] = feedback[member];
  }
  body.appVersion = appVersion;
  const token = await accessToken();
  const headers: Record<string, string> = { "content-type": "application/json" };
  if (token) headers.authorization = `Bearer ${token}`;
  let response: Response;
  try {
    response = await fetch(`${hostedSettings.webApiBase}/api/feedback/app`, {
      method: "POST",
      headers,
      body: JSON.stringify(body),
    });
  } catch {
    throw new Error(feedbackFailedMessage);
  }
  if (response.ok) return;
  const record: unknown = await response.json().catch(() => null);
  const error = (record as WebApiRecord | null)?.error;
  throw new Error(typeof error === "string" && error ? error : feedbackFailedMessage);
}

async function templates(): Promise<{ templates: TemplateCard[] }> {
  let record: WebApiRecord | undefined;
  try {
    const response = await fetch(`${hostedSettings.webApiBase}/api/templates`, { method: "GET" });
    if (response.ok) record = (await response.json()) as WebApiRecord;
  } catch {
    // Unreachable or not JSON: unavailable below.
  }
  if (!record || !Array.isArray(record.templates)) throw new Error(templatesUnavailableMessage);
  const cards = (record.templates as unknown[]).filter(
    (card): card is TemplateCard =>
      card !== null && typeof card === "object" && typeof (card as WebApiRecord).id === "string",
  );
  return { ...record, templates: cards };
}

export const webApi = {
  /** Queues a rating for the web API; answers how the queue's flush went. */
  feedback: queueFeedback,
  flushFeedback,
  assignment: experimentAssignment,
  appFeedback: sendAppFeedback,
  templates,
  /** The absolute address of a path (or address) on the maker's site; no request. */
  publicUrl: (path: string): string => new URL(path, `${hostedSettings.webApiBase}/`).toString(),
  team,
};

export interface CommunityApp {
  id: string;
  title: string;
  description?: string;
  handle: string;
  author?: string;
  cover?: string;
  url: string;
  address?: string;
  forkable?: boolean;
  likes: number;
  views: number;
}

export interface CommunityPage {
  apps: CommunityApp[];
  me: { liked: string[]; following: string[]; collections: unknown[] } | null;
}

export interface ModelSuggestionRecord {
  scope: string;
  model: string;
  finished: number;
  usd: number;
}

/** The leaderboard's suggestion; none when a member the line needs is absent or of another type. */
export function readModelSuggestion(raw: unknown): ModelSuggestionRecord | undefined {
  const suggestion = outside(raw).record("suggestion");
  const model = suggestion.text("model");
  const finished = suggestion.number("finished");
  const usd = suggestion.number("usd");
  if (model === undefined || finished === undefined || usd === undefined) return undefined;
  return { scope: suggestion.text("scope") ?? "", model, finished, usd };
}

/**
 * The address of a path on the maker's site, built by the URL parser under the site's own address;
 * none when the result lies on another origin. Pasted as text, a path such as "@other.example/x"
 * would have made the site's name a user name and sent the browser to another host.
 */
export function siteAddress(path: string): string | undefined {
  try {
    const site = new URL(`${hostedSettings.webApiBase}/`);
    const address = new URL(path.startsWith("/") ? path.slice(1) : path, site);
    return address.origin === site.origin ? address.href : undefined;
  } catch {
    return undefined;
  }
}

/** Sort words go into the address unescaped, so only plain words are sent. */
const sortWord = /^[a-z]+$/;

export const communityApi = {
  page(sort: string, skill?: string): Promise<CommunityPage> {
    if (!sortWord.test(sort)) return Promise.reject(new Error(`Unknown sort order "${sort}".`));
    const skillPart = skill ? `&skill=${encodeURIComponent(skill)}` : "";
    return webApiPublicJson<CommunityPage>(`/api/community?sort=${sort}${skillPart}`);
  },
  like: (appId: string, on: boolean) =>
    webApiJson(`/api/apps/${pathPart(appId)}/like`, jsonBody("POST", { on })),
  follow: (handle: string, on: boolean) => webApiJson("/api/follows", jsonBody("POST", { handle, on })),
  createCollection: async (name: string): Promise<string> =>
    (await webApiJson<{ id: string }>("/api/collections", jsonBody("POST", { name }))).id,
  removeCollection: (id: string) => webApiJson(`/api/collections/${pathPart(id)}`, jsonBody("DELETE")),
  collect: (collectionId: string, appId: string, on: boolean) =>
    webApiJson(`/api/collections/${pathPart(collectionId)}/apps`, jsonBody("POST", { appId, on })),
  suggestion: async (template: string): Promise<{ suggestion?: ModelSuggestionRecord }> => {
    const suggestion = readModelSuggestion(
      await webApiPublicJson(`/api/leaderboard?template=${encodeURIComponent(template)}`),
    );
    return suggestion === undefined ? {} : { suggestion };
  },
  /**
   * Opens a path (or address) of the maker's site; one that leads anywhere else is not opened. A
   * refused or failed opening rejects, for the control to show.
   */
  site: async (path: string): Promise<void> => {
    const address = siteAddress(path);
    if (address !== undefined) await openHosted(address);
  },
};

export const communityKeys = {
  suggestion: (template: string | undefined) => ["leaderboard", template] as const,
  /** The published projects that recorded a catalogue skill, in the order asked. */
  skillProjects: (skill: string, sort: string) => ["skill-projects", skill, sort] as const,
  /** Every page of the community screen. */
  screens: ["community"] as const,
  screen: (sort: string, signedIn: boolean, skill: string | undefined) =>
    ["community", sort, signedIn, skill ?? null] as const,
};

export interface ConnectableApp {
  slug?: string;
  name?: string;
  icon?: string;
  description?: string;
}

export const connectApi = {
  accounts: async (): Promise<ConnectedAccount[]> =>
    (await webApiJson<{ accounts: ConnectedAccount[] }>("/api/connect/accounts")).accounts,
  apps: async (query: string): Promise<ConnectableApp[]> =>
    (await webApiJson<{ apps: ConnectableApp[] }>(`/api/connect/apps?q=${encodeURIComponent(query)}`)).apps,
  async start(app: string): Promise<void> {
    const { url } = await webApiJson<{ url: string }>("/api/connect/link", jsonBody("POST", { app }));
    await openHosted(url);
  },
  remove: (accountId: string) =>
    webApiJson(`/api/connect/accounts/${pathPart(accountId)}`, jsonBody("DELETE")),
  /** The healthy chosen apps to hand to a run, or nothing; never fails. */
  async forRun(projectId: string): Promise<string[] | undefined> {
    const chosen = projectServices.get(projectId);
    if (chosen.length === 0) return undefined;
    try {
      const apps = groupConnectedAccounts(await connectApi.accounts())
        .filter((group) => group.healthy && chosen.includes(group.app))
        .map((group) => group.app);
      return apps.length > 0 ? apps : undefined;
    } catch {
      return undefined;
    }
  },
};
