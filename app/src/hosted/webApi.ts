// The maker's web API as the project page uses it. Until the hosted clients exist, only the public
// reads work (templates, the community feed, site addresses); nothing is assigned, suggested or
// connected, and feedback is not sent.

/** The maker's web site, without a trailing slash. */
const webApiBase = "https://quillmoor.example";

const templatesUnavailableMessage = "The template catalog is unavailable.";

async function publicJson<T>(path: string): Promise<T> {
  const response = await fetch(`${webApiBase}${path}`);
  const record = (await response.json().catch(() => ({}))) as { error?: unknown };
  if (!response.ok)
    throw new Error(typeof record.error === "string" ? record.error : String(response.status));
  return record as T;
}

/** An online template as answered: checked member by member before the picker uses it. */
export type TemplateCard = { id: string } & Record<string, unknown>;

async function templates(): Promise<{ templates: TemplateCard[] }> {
  let record: { templates?: unknown } | undefined;
  try {
    const response = await fetch(`${webApiBase}/api/templates`);
    if (response.ok) record = (await response.json()) as { templates?: unknown };
  } catch {
    // Unreachable or not JSON: unavailable below.
  }
  if (!record || !Array.isArray(record.templates)) throw new Error(templatesUnavailableMessage);
  const cards = (record.templates as unknown[]).filter(
    (card): card is TemplateCard =>
      typeof card === "object" && card !== null && typeof (card as { id?: unknown }).id === "string",
  );
  return { templates: cards };
}

export interface ExperimentAssignment {
  experiment: string;
  arm: string;
  variant?: unknown;
  prompts?: unknown;
}

/** How a rating's delivery went; `unavailable` while sending is not available yet. */
export type FeedbackDelivery = "sent" | "signed_out" | "failed" | "unavailable";

export const webApi = {
  /** Queues a rating for the web API; answers how the queue's flush went. */
  feedback: async (_payload: unknown): Promise<FeedbackDelivery> => "unavailable",
  flushFeedback: async (): Promise<FeedbackDelivery> => "unavailable",
  assignment: async (_engine: string, _template: string): Promise<ExperimentAssignment | null> => null,
  templates,
  /** The absolute address of a path (or address) on the maker's site; no request. */
  publicUrl: (path: string): string => new URL(path, `${webApiBase}/`).toString(),
};

export interface CommunityApp {
  id: string;
  title: string;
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

/** Sort words go into the address unescaped, so only plain words are sent. */
const sortWord = /^[a-z]+$/;

export interface ModelSuggestionRecord {
  scope: string;
  model: string;
  finished: number;
  usd: number;
}

export const communityApi = {
  page(sort: string, skill?: string): Promise<CommunityPage> {
    if (!sortWord.test(sort)) return Promise.reject(new Error(`Unknown sort order "${sort}".`));
    const skillPart = skill ? `&skill=${encodeURIComponent(skill)}` : "";
    return publicJson<CommunityPage>(`/api/community?sort=${sort}${skillPart}`);
  },
  suggestion: async (_template: string): Promise<{ suggestion?: ModelSuggestionRecord }> => ({}),
  site: (_path: string): void => {},
};

export const communityKeys = {
  suggestion: (template: string | undefined) => ["leaderboard", template] as const,
};

export const connectApi = {
  forRun: async (_projectId: string): Promise<string[] | undefined> => undefined,
};

export interface TeamRecord {
  team?: { name: string };
}

/** The user's team, asked only while `enabled` (signed in). Without sign-in there is none. */
export function useTeam(_enabled: boolean): { data: TeamRecord | undefined } {
  return { data: undefined };
}
