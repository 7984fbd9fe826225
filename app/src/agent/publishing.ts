// Publishing a project on the maker's hosting, and forking a published app into a new project.
import { escaped, send } from "./endpoint";
import type { Project } from "./projects";
import { agentJson } from "./request";

export interface PublishRequest {
  accessToken?: string;
  title: string;
  description?: string;
  visibility: string;
  forkable: boolean;
  includeBuild: boolean;
  film?: string;
  filmRevision?: string | number;
}

export interface PublishResult {
  url: string;
  key?: string;
  files: number;
  bytes: number;
  build?: { bytes?: number; problem?: string };
}

export const publishingEndpoints = {
  publish: (id: string, request: PublishRequest) =>
    agentJson<PublishResult>(`/projects/${escaped(id)}/publish`, send("POST", request)),
  fork: (appId: string, accessToken?: string) =>
    agentJson<Project>("/projects/fork", send("POST", { appId, accessToken })),
};

export const publishingKeys = {
  /** The build status as the publish dialog asks it, apart from the build menu's own polling. */
  headsetBuild: (id: string) => ["headset-build", id] as const,
};
