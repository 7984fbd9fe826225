// The community gallery of live public apps, with follows and the user's collections.
import { randomBytes } from "node:crypto";
import { encodePng } from "../../lib/binaryFiles.ts";
import { badRequest, HttpError, notFound, optionalBoolean, text, type Router } from "../../lib/http.ts";
import type { AuthUser } from "../auth.ts";
import type { WebApiContext } from "../context.ts";
import type { PublishedApp } from "../records.ts";
import { appAddress, appCover, likeCount, optionalField } from "./apps.ts";

const SORTS = new Set(["views", "likes", "new", "following"]);

export function communityRoutes(router: Router, ctx: WebApiContext): void {
  router.get("/api/community", (request) => {
    if (ctx.settings.failures.community) throw new HttpError(503, "The community feed is resting.");
    const me = ctx.optionalUser(request);
    const sort = request.query.get("sort") ?? "views";
    if (!SORTS.has(sort)) throw badRequest("unknown sort");
    const following = me ? (ctx.follows.get(me.id) ?? new Set<string>()) : new Set<string>();
    let apps = [...ctx.apps.values()].filter((app) => app.status === "live" && app.visibility === "public");
    if (sort === "following") apps = apps.filter((app) => following.has(app.handle));
    const skill = request.query.get("skill");
    if (skill) apps = apps.filter((app) => app.tags?.includes(skill));
    const likes = (app: PublishedApp) => likeCount(ctx, app.id);
    apps.sort((a, b) =>
      sort === "likes" ? likes(b) - likes(a) : sort === "new" ? b.createdAt - a.createdAt : b.views - a.views,
    );
    return {
      apps: apps.map((app) => ({
        id: app.id,
        title: app.title,
        ...(app.description ? { description: app.description } : {}),
        handle: app.handle,
        author: app.author,
        ...optionalField("cover", appCover(ctx, app)),
        url: `/apps/${app.slug}`,
        ...optionalField("address", appAddress(ctx, app)),
        forkable: app.forkable,
        likes: likes(app),
        views: app.views,
      })),
      me: me
        ? {
            liked: [...ctx.likes].filter(([, users]) => users.has(me.id)).map(([appId]) => appId),
            following: [...following],
            collections: [...ctx.collections]
              .filter(([, collection]) => collection.ownerId === me.id)
              .map(([id, collection]) => ({
                id,
                name: collection.name,
                url: `/collections/${id}`,
                apps: [...collection.apps],
              })),
          }
        : null,
    };
  });

  router.post("/api/follows", async (request) => {
    const { id } = ctx.user(request);
    const body = await request.json();
    const handle = text(body.handle, "handle");
    const following = ctx.follows.get(id) ?? new Set<string>();
    if (optionalBoolean(body.on, "on")) following.add(handle);
    else following.delete(handle);
    ctx.follows.set(id, following);
  });

  router.post("/api/collections", async (request) => {
    const { id } = ctx.user(request);
    const name = text((await request.json()).name, "name").trim();
    if (!name) throw badRequest("Name the collection.");
    const collectionId = randomBytes(6).toString("hex");
    ctx.collections.set(collectionId, { ownerId: id, name, apps: new Set() });
    return { id: collectionId };
  });
  router.delete("/api/collections/:id", (request) => {
    ownCollection(ctx, ctx.user(request), request.params.id);
    ctx.collections.delete(request.params.id);
  });
  router.post("/api/collections/:id/apps", async (request) => {
    const collection = ownCollection(ctx, ctx.user(request), request.params.id);
    const body = await request.json();
    const appId = text(body.appId, "appId");
    if (optionalBoolean(body.on, "on")) collection.apps.add(appId);
    else collection.apps.delete(appId);
  });
}

/**
 * A few apps by the maker so the community gallery has something to show, each with a small web
 * project to serve and continue from, except the last, which has sent no files and so has no address.
 */
export async function seedCommunity(ctx: WebApiContext): Promise<void> {
  const seed = (id: string, title: string, views: number, tags: string[], description?: string) =>
    ctx.apps.set(id, {
      id,
      ownerId: "maker",
      title,
      slug: title.toLowerCase().replace(/[^a-z0-9]+/g, "-"),
      status: "live",
      visibility: "public",
      forkable: true,
      views,
      visitsThisMonth: Math.round(views / 4),
      bytes: 1_800_000,
      createdAt: Date.now() - views * 60_000,
      tags,
      template: "webxr",
      ...(description ? { description } : {}),
      handle: "quillmoor",
      author: "Quillmoor",
    });
  seed("k3v9x2qa", "Orbit Garden", 1240, ["webxr"], "Plant moons around a small sun and watch them grow.");
  seed("m7p2c8wd", "Splat Gallery", 860, ["gaussian-splats"], "Walk through rooms captured as splats.");
  seed("z4n6b1te", "Hand Menu Kit", 430, ["spatial-ui"]);
  await Promise.all([
    ctx.bundles.seed("k3v9x2qa", seedProject("Orbit Garden", true)),
    ctx.bundles.seed("m7p2c8wd", seedProject("Splat Gallery", false)),
  ]);
}

function seedProject(title: string, cover: boolean): Record<string, string | Buffer> {
  return {
    "package.json": `${JSON.stringify({ name: "app", private: true, type: "module" }, null, 2)}\n`,
    "index.html": `<!doctype html>\n<title>${title}</title>\n<h1>${title}</h1>\n`,
    "src/main.js": `document.title = ${JSON.stringify(title)};\n`,
    ...(cover ? { "public/cover.png": encodePng(4, 4, () => [40, 90, 160]) } : {}),
  };
}

function ownCollection(ctx: WebApiContext, owner: AuthUser, id: string) {
  const collection = ctx.collections.get(id);
  if (!collection || collection.ownerId !== owner.id) throw notFound("Collection not found.");
  return collection;
}
