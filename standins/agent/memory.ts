// The agent's long-term memory: one JSON file per item, the user's under the home folder's
// `.quillmoor/memory`, each project's under its own. Forgetting archives an item, never deletes it.
import { randomBytes } from "node:crypto";
import { mkdir, readdir } from "node:fs/promises";
import { join } from "node:path";
import { badRequest, notFound } from "../lib/http.ts";
import { readJsonFile, writeJsonFile } from "../lib/files.ts";
import { memoryKinds } from "./page-rules.ts";

export type Scope = "user" | "project";

export interface StoredItem {
  id: string;
  scope: Scope;
  kind: string;
  title: string;
  body: string;
  pinned: boolean;
  stale: boolean;
  provenance: string;
  createdAt: string;
  uses: number;
  lastUsed?: string;
  evidence?: string;
  archived: boolean;
  supersededBy?: string;
}

const ITEM_ID = /^m-[0-9a-f]{12}$/;
/** How many unpinned items a run gets besides the pinned ones. */
const RECALLED = 3;

const nonBlank = (value: unknown, name: string): string => {
  if (typeof value !== "string" || value.trim() === "") throw badRequest(`${name} must be a text`);
  return value;
};

const sameSaying = (a: StoredItem, b: StoredItem) =>
  a.kind === b.kind &&
  a.title.trim().toLowerCase() === b.title.trim().toLowerCase() &&
  a.body.trim().toLowerCase() === b.body.trim().toLowerCase();

export class MemoryStore {
  constructor(
    private readonly homeDir: string,
    /** The project's folder; throws for an unknown project. */
    private readonly projectDir: (projectId: string) => string,
  ) {}

  private folder(scope: Scope, projectId: string | undefined): string {
    if (scope === "user") return join(this.homeDir, ".quillmoor", "memory");
    if (projectId === undefined) throw badRequest("project memory needs a projectId");
    return join(this.projectDir(projectId), ".quillmoor", "memory");
  }

  private async items(scope: Scope, projectId: string | undefined): Promise<StoredItem[]> {
    const folder = this.folder(scope, projectId);
    let names: string[];
    try {
      names = await readdir(folder);
    } catch {
      return [];
    }
    const items: StoredItem[] = [];
    for (const name of names.filter((file) => file.endsWith(".json")).sort()) {
      const item = await readJsonFile<StoredItem>(join(folder, name));
      if (item) items.push(item);
    }
    return items.sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  }

  private active = async (scope: Scope, projectId: string | undefined) =>
    (await this.items(scope, projectId)).filter((item) => !item.archived);

  private write(item: StoredItem, projectId: string | undefined): Promise<void> {
    return writeJsonFile(join(this.folder(item.scope, projectId), `${item.id}.json`), item);
  }

  private async find(scope: string, id: string, projectId: string | undefined): Promise<StoredItem> {
    if (scope !== "user" && scope !== "project") throw badRequest("scope must be user or project");
    if (!ITEM_ID.test(id)) throw notFound("no such memory item");
    const item = await readJsonFile<StoredItem>(join(this.folder(scope, projectId), `${id}.json`));
    if (!item || item.archived) throw notFound("no such memory item");
    return item;
  }

  async list(projectId: string | undefined) {
    const strip = ({ archived: _archived, supersededBy: _by, ...item }: StoredItem) => item;
    return {
      user: (await this.active("user", projectId)).map(strip),
      project: projectId === undefined ? [] : (await this.active("project", projectId)).map(strip),
    };
  }

  async add(
    body: Record<string, unknown>,
    projectId: string | undefined,
    provenance = "user_explicit",
    evidence?: string,
  ): Promise<StoredItem> {
    const scope = body.scope;
    if (scope !== "user" && scope !== "project") throw badRequest("scope must be user or project");
    const kind = nonBlank(body.kind, "kind");
    if (!(await memoryKinds()).includes(kind)) throw badRequest(`unknown memory kind ${kind}`);
    const item: StoredItem = {
      id: `m-${randomBytes(6).toString("hex")}`,
      scope,
      kind,
      title: nonBlank(body.title, "title"),
      body: nonBlank(body.body, "body"),
      pinned: false,
      stale: false,
      provenance,
      createdAt: new Date().toISOString(),
      uses: 0,
      archived: false,
      ...(evidence ? { evidence } : {}),
    };
    await mkdir(this.folder(scope, projectId), { recursive: true });
    await this.write(item, projectId);
    return item;
  }

  async update(scope: string, id: string, patch: Record<string, unknown>, projectId: string | undefined) {
    const item = await this.find(scope, id, projectId);
    if (patch.pinned !== undefined) {
      if (typeof patch.pinned !== "boolean") throw badRequest("pinned must be a boolean");
      item.pinned = patch.pinned;
    } else {
      item.title = nonBlank(patch.title, "title");
      item.body = nonBlank(patch.body, "body");
      item.stale = false;
    }
    await this.write(item, projectId);
  }

  async forget(scope: string, id: string, projectId: string | undefined): Promise<void> {
    const item = await this.find(scope, id, projectId);
    item.archived = true;
    await this.write(item, projectId);
  }

  /** Merges items that say the same thing into the earliest of them. */
  async consolidate(projectId: string | undefined) {
    const merge = async (scope: Scope) => {
      const kept: StoredItem[] = [];
      let superseded = 0;
      for (const item of await this.active(scope, projectId)) {
        const twin = kept.find((candidate) => sameSaying(candidate, item));
        if (!twin) {
          kept.push(item);
          continue;
        }
        twin.pinned ||= item.pinned;
        twin.uses += item.uses;
        await this.write(twin, projectId);
        await this.write({ ...item, archived: true, supersededBy: twin.id }, projectId);
        superseded += 1;
      }
      return { active: kept.length, superseded };
    };
    const user = await merge("user");
    return projectId === undefined ? { user } : { user, project: await merge("project") };
  }

  /** What a run is given: the pinned items and the latest few others; each is counted as used. */
  async recall(projectId: string): Promise<StoredItem[]> {
    const now = new Date().toISOString();
    const given: StoredItem[] = [];
    for (const scope of ["user", "project"] as const) {
      const items = await this.active(scope, projectId);
      const others = items.filter((item) => !item.pinned).slice(-RECALLED);
      for (const item of [...items.filter((candidate) => candidate.pinned), ...others]) {
        item.uses += 1;
        item.lastUsed = now;
        await this.write(item, projectId);
        given.push(item);
      }
    }
    return given;
  }
}
