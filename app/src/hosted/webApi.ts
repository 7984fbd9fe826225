// The maker's web API as the project page uses it. Until the hosted clients exist it is not
// available: nothing is assigned, suggested or connected, and feedback is not sent.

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
};

export interface ModelSuggestionRecord {
  scope: string;
  model: string;
  finished: number;
  usd: number;
}

export const communityApi = {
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
