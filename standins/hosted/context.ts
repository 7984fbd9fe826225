// What the web API's route modules share: its settings, its in-memory records and who is asking.
import { randomBytes } from "node:crypto";
import { HttpError, type RequestContext } from "../lib/http.ts";
import type { HostedFailures } from "./catalog-fixtures.ts";
import type { ScriptedAnswers } from "./scripted.ts";
import { bearer, type AuthService, type AuthUser } from "./auth.ts";
import { AppBundles } from "./bundles.ts";
import type {
  Collection,
  ConnectedAccount,
  Domain,
  HostedInbox,
  Profile,
  PublishedApp,
  Team,
} from "./records.ts";

export interface WebApiSettings {
  auth: AuthService;
  /** The site's own address, used in app and page links. */
  siteUrl: () => string;
  templates: Record<string, unknown>[];
  /** Failures tests switch on; absent or null answers normally. */
  failures: HostedFailures;
  /** Scripted answers of the report routes. */
  scripted: ScriptedAnswers;
}

export interface HostedFailure {
  status: number;
  message: string;
}

export interface WebApiContext {
  settings: WebApiSettings;
  /** Signs what the agent checks (spending rules) and seeds experiment assignments. */
  signingKey: Buffer;
  inbox: HostedInbox;
  profiles: Map<string, Profile>;
  welcome: Map<string, unknown>;
  agentKeys: Map<string, string>;
  apps: Map<string, PublishedApp>;
  /** What each published app serves and what its forks start from. */
  bundles: AppBundles;
  domains: Map<string, Domain>;
  /** App id to the ids of the users who like it. */
  likes: Map<string, Set<string>>;
  /** User id to the handles the user follows. */
  follows: Map<string, Set<string>>;
  collections: Map<string, Collection>;
  teams: Map<string, Team>;
  accounts: Map<string, ConnectedAccount[]>;
  /** Link states waiting for the browser's visit to the service's link page. */
  pendingLinks: Map<string, { userId: string; app: string }>;
  /** The signed-in user of the request; 401 without one. */
  user(request: RequestContext): AuthUser;
  optionalUser(request: RequestContext): AuthUser | undefined;
}

export function createWebApiContext(settings: WebApiSettings): WebApiContext {
  const optionalUser = (request: RequestContext) =>
    settings.auth.userFor(bearer(request.req.headers.authorization) ?? "");
  return {
    settings,
    signingKey: randomBytes(32),
    inbox: { telemetry: [], feedback: [], appFeedback: [], errors: [] },
    profiles: new Map(),
    welcome: new Map(),
    agentKeys: new Map(),
    apps: new Map(),
    bundles: new AppBundles(),
    domains: new Map(),
    likes: new Map(),
    follows: new Map(),
    collections: new Map(),
    teams: new Map(),
    accounts: new Map(),
    pendingLinks: new Map(),
    user(request) {
      const found = optionalUser(request);
      if (!found) throw new HttpError(401, "Sign in to continue.");
      return found;
    },
    optionalUser,
  };
}
