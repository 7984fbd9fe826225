// The community screen's rules that need no view: the optimistic like, the empty-list line, the
// tooltips and counts, and the signed-in part of the page read leniently.
import type { CommunityPage } from "../../hosted/webApi";
import type { CommunitySort } from "./communitySorts";

export interface Collection {
  id: string;
  name: string;
  url: string;
  apps: string[];
}

/** The user's collections; one without an id or a name is left out. */
export function collectionsOf(me: CommunityPage["me"] | undefined): Collection[] {
  const out: Collection[] = [];
  for (const raw of me?.collections ?? []) {
    if (typeof raw !== "object" || raw === null) continue;
    const { id, name, url, apps } = raw as Record<string, unknown>;
    if (typeof id !== "string" || typeof name !== "string") continue;
    out.push({
      id,
      name,
      url: typeof url === "string" ? url : "",
      apps: Array.isArray(apps) ? apps.filter((app): app is string => typeof app === "string") : [],
    });
  }
  return out;
}

/** The page as it reads at once after a like or its withdrawal: the count never goes below 0. */
export function withLike(page: CommunityPage, appId: string, on: boolean): CommunityPage {
  const liked = new Set(page.me?.liked ?? []);
  if (on) liked.add(appId);
  else liked.delete(appId);
  return {
    ...page,
    apps: page.apps.map((app) =>
      app.id === appId ? { ...app, likes: Math.max(0, app.likes + (on ? 1 : -1)) } : app,
    ),
    me: page.me ? { ...page.me, liked: [...liked] } : page.me,
  };
}

export function emptyListText(skill: string | undefined, sort: CommunitySort): string {
  if (skill) return "No public projects have recorded this skill yet.";
  if (sort === "following") return "The people you follow have published nothing yet.";
  return "Nothing here yet. Publish a project and make it public, and it shows up here.";
}

export function likeTitle(signedIn: boolean, liked: boolean): string {
  if (!signedIn) return "Sign in to like";
  return liked ? "Take the like back" : "Like";
}

export const appCountText = (count: number) => (count === 1 ? "one app" : `${count} apps`);

export const makerName = (app: { author?: string; handle: string }) => app.author || `@${app.handle}`;
