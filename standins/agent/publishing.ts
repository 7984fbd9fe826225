// Publishing a project: its files are measured and, when a web API is configured, the app is
// recorded there under the signed-in user; otherwise the address is made up locally.
import { randomBytes } from "node:crypto";
import { stat } from "node:fs/promises";
import { HttpError, notFound } from "../lib/http.ts";
import type { ProjectFiles } from "./project-files.ts";
import { resolveInProject } from "./paths.ts";

export interface PublishRequest {
  accessToken: string;
  title: string;
  description?: string;
  visibility: string;
  forkable: boolean;
  includeBuild: boolean;
  film?: string;
}

export interface PublishResult {
  url: string;
  key?: string;
  files: number;
  bytes: number;
  build?: { problem: string };
}

export class Publisher {
  constructor(
    private readonly files: ProjectFiles,
    private readonly hostedUrl: string | undefined,
  ) {}

  async publish(projectId: string, root: string, request: PublishRequest): Promise<PublishResult> {
    const paths = request.film ? [request.film] : await this.files.list(root);
    let bytes = 0;
    for (const path of paths) {
      const info = await stat(await resolveInProject(root, path)).catch(() => undefined);
      if (!info?.isFile()) throw notFound(`file not found: ${path}`);
      bytes += info.size;
    }
    const { url, key } = this.hostedUrl
      ? await this.record(projectId, request, paths.length, bytes)
      : {
          url: `https://apps.quillmoor.example/${projectId}`,
          key: request.visibility === "public" ? undefined : randomBytes(8).toString("hex"),
        };
    return {
      url,
      ...(key ? { key } : {}),
      files: paths.length,
      bytes,
      ...(request.includeBuild
        ? { build: { problem: "There is no headset build yet: build the app for a headset first." } }
        : {}),
    };
  }

  /**
   * The title of a published app that may be forked, asked of the web API when one is configured
   * (undefined without one). Unknown or closed apps are refused.
   */
  async forkTitle(appId: string, accessToken: string | undefined): Promise<string | undefined> {
    if (!this.hostedUrl) return undefined;
    const res = await fetch(`${this.hostedUrl}/api/apps/${encodeURIComponent(appId)}/fork`, {
      headers: accessToken ? { authorization: `Bearer ${accessToken}` } : {},
    });
    const answer = (await res.json().catch(() => ({}))) as { title?: string; error?: string };
    if (!res.ok)
      throw new HttpError(
        res.status === 404 || res.status === 403 ? res.status : 502,
        answer.error ?? `fork failed with status ${res.status}`,
      );
    return answer.title;
  }

  private async record(projectId: string, request: PublishRequest, files: number, bytes: number) {
    const res = await fetch(`${this.hostedUrl}/api/apps`, {
      method: "POST",
      headers: { authorization: `Bearer ${request.accessToken}`, "content-type": "application/json" },
      body: JSON.stringify({
        projectId,
        title: request.title,
        description: request.description,
        visibility: request.visibility === "public" ? "public" : "private",
        forkable: request.forkable,
        files,
        bytes,
      }),
    });
    const answer = (await res.json().catch(() => ({}))) as { url?: string; key?: string; error?: string };
    if (res.status === 401) throw new HttpError(401, "Sign in again to publish.");
    if (!res.ok || typeof answer.url !== "string") {
      throw new HttpError(502, answer.error ?? `publishing failed with status ${res.status}`);
    }
    return { url: answer.url, key: answer.key };
  }
}
