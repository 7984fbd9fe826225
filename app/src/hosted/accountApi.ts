// The signed-in user's account on the maker's web API: profile, published apps, welcome answers and
// the hosted agent's key.
import { accessToken } from "./hostedClient";
import { jsonBody, pathPart, webApiJson, type WebApiRecord } from "./webApiRequest";

export interface Profile {
  handle: string;
  displayName: string;
}

export interface PublishedApp {
  id: string;
  title: string;
  slug: string;
  address?: string;
  url: string;
  status: "live" | "unpublished" | (string & {});
  visibility: string;
  forkable?: boolean;
  views: number;
  likes: number;
  visitsThisMonth?: number;
  customDomain?: string | null;
  build?: unknown;
  stores?: unknown;
}

export interface DomainRecord {
  domain: string | null;
  state: "active" | "problem" | "waiting" | (string & {});
  target?: string;
  detail?: string;
}

export const accountApi = {
  profile: () => webApiJson<Profile>("/api/profile"),
  setProfile: (handle: string, displayName: string) =>
    webApiJson("/api/profile", jsonBody("PUT", { handle, displayName })),
  apps: async (): Promise<PublishedApp[]> => (await webApiJson<{ apps: PublishedApp[] }>("/api/apps")).apps,
  updateApp: (id: string, patch: WebApiRecord) =>
    webApiJson<{ key?: string }>(`/api/apps/${pathPart(id)}`, jsonBody("PATCH", patch)),
  rotateKey: (id: string) => webApiJson<{ key: string }>(`/api/apps/${pathPart(id)}/key`, jsonBody("POST")),
  deleteApp: (id: string) => webApiJson(`/api/apps/${pathPart(id)}`, jsonBody("DELETE")),
  domain: (id: string) => webApiJson<DomainRecord>(`/api/apps/${pathPart(id)}/domain`),
  setDomain: (id: string, domain: string | null) =>
    webApiJson<DomainRecord>(`/api/apps/${pathPart(id)}/domain`, jsonBody("PUT", { domain })),
  agentKey: async (): Promise<string> =>
    (await webApiJson<{ key: string }>("/api/agent/v1/key", jsonBody("POST"))).key,
  welcome: () => webApiJson<{ answers?: WebApiRecord }>("/api/account/welcome"),
  setWelcome: (answers: WebApiRecord) => webApiJson("/api/account/welcome", jsonBody("PUT", answers)),
  token: accessToken,
};
