// The web API's records, kept in memory.

export interface PublishedApp {
  id: string;
  ownerId: string;
  projectId?: string;
  title: string;
  description?: string;
  slug: string;
  status: "live" | "unpublished";
  visibility: "public" | "private";
  forkable: boolean;
  views: number;
  visitsThisMonth: number;
  bytes: number;
  createdAt: number;
  key?: string;
  category?: string | null;
  tags?: string[];
  stores?: Record<string, string>;
  build?: { bytes: number } | null;
  /** The project template it was made from; forks keep it. */
  template?: string;
  /** A picture address set on the maker's site. */
  picture?: string;
  handle: string;
  author: string;
}

export interface Domain {
  domain: string;
  state: "waiting" | "active" | "problem";
  checks: number;
}

export interface Collection {
  ownerId: string;
  name: string;
  apps: Set<string>;
}

export interface Team {
  id: string;
  name: string;
  members: { userId: string; email: string; role: string }[];
  invitations: { id: string; email: string }[];
  spending: { mode: string; vendors: { host: string; state: string }[] };
}

export interface ConnectedAccount {
  id: string;
  app: string;
  appName: string;
  /** The account's name at the service. */
  name: string;
  icon?: string;
  healthy: boolean;
}

export interface Profile {
  handle: string | null;
  displayName: string;
}

/** What the web API received, for tests to look at. */
export interface HostedInbox {
  telemetry: Record<string, unknown>[];
  feedback: Record<string, unknown>[];
  appFeedback: Record<string, unknown>[];
  errors: Record<string, unknown>[];
}
