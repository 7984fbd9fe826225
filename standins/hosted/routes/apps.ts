// Published apps: publishing as the agent calls it (one app per project of the user), the user's
// list, settings, access keys, custom domains, the files each serves, forking and likes.
import { randomBytes } from "node:crypto";
import {
  badRequest,
  conflict,
  handled,
  HttpError,
  notFound,
  optionalBoolean,
  optionalText,
  readBody,
  text,
  type RequestContext,
  type Router,
} from "../../lib/http.ts";
import type { AuthUser } from "../auth.ts";
import { liveAddress } from "../bundles.ts";
import type { WebApiContext } from "../context.ts";
import type { Domain, PublishedApp } from "../records.ts";
import { profileOf } from "./profile.ts";

const SLUG = /^[a-z0-9](?:[a-z0-9-]{0,38}[a-z0-9])?$/;
const DOMAIN = /^(?=.{4,253}$)([a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,63}$/;
/** Where a custom domain's DNS record must point. */
const DOMAIN_TARGET = "apps.quillmoor.example";
/** Names under this reserved top-level domain never resolve, so their DNS check ends in a problem. */
const NEVER_RESOLVES = ".invalid";
/** The largest bundle an app may send. */
const MAX_BUNDLE_BYTES = 512 * 1024 * 1024;

/** The app's own address; an app that has never sent its files has none. */
export const appAddress = (ctx: WebApiContext, app: PublishedApp) =>
  ctx.bundles.has(app.id) ? liveAddress(ctx.settings.siteUrl(), app.slug) : undefined;

/** The app's cover picture under its address, when its files hold one. */
export const appCover = (ctx: WebApiContext, app: PublishedApp) => {
  const address = appAddress(ctx, app);
  return address && ctx.bundles.hasCover(app.id) ? `${address}cover.png` : undefined;
};

export const likeCount = (ctx: WebApiContext, appId: string) => ctx.likes.get(appId)?.size ?? 0;

export function appRoutes(router: Router, ctx: WebApiContext): void {
  router.post("/api/apps", async (request) => publish(ctx, ctx.user(request), await request.json()));
  router.get("/api/apps", (request) => {
    const { id } = ctx.user(request);
    const mine = [...ctx.apps.values()].filter((app) => app.ownerId === id);
    return { apps: mine.map((app) => describeApp(ctx, app)) };
  });
  // What the agent needs to continue a published app as a project of one's own.
  router.get("/api/apps/:id/fork", (request) => {
    const app = forkableApp(ctx, request);
    return { id: app.id, title: app.title, template: app.template ?? "blank" };
  });
  router.get("/api/apps/:id/bundle", (request) => {
    const { res } = request;
    const app = forkableApp(ctx, request);
    const source = ctx.bundles.source(app.id);
    if (!source) throw notFound("The maker sent no source for this app.");
    res.writeHead(200, {
      "content-type": "application/gzip",
      "content-length": source.length,
      "x-quillmoor-title": encodeURIComponent(app.title),
      "x-quillmoor-template": app.template ?? "blank",
    });
    res.end(source);
    return handled;
  });
  // What the address serves, and what forks start from.
  router.put("/api/apps/:id/site", async (request) => {
    const app = ownApp(ctx, ctx.user(request), request.params.id);
    return ctx.bundles.setLive(app.id, await bundleBody(request));
  });
  router.put("/api/apps/:id/bundle", async (request) => {
    const app = ownApp(ctx, ctx.user(request), request.params.id);
    ctx.bundles.setSource(app.id, await bundleBody(request));
  });
  router.patch("/api/apps/:id", async (request) =>
    updateApp(ctx, ownApp(ctx, ctx.user(request), request.params.id), await request.json()),
  );
  router.post("/api/apps/:id/key", (request) => {
    const app = ownApp(ctx, ctx.user(request), request.params.id);
    app.key = randomBytes(8).toString("hex");
    return { key: app.key };
  });
  router.delete("/api/apps/:id", (request) => {
    const app = ownApp(ctx, ctx.user(request), request.params.id);
    ctx.apps.delete(app.id);
    ctx.bundles.remove(app.id);
    ctx.domains.delete(app.id);
  });
  router.get("/api/apps/:id/domain", (request) =>
    domainRecord(ctx, ownApp(ctx, ctx.user(request), request.params.id).id, true),
  );
  router.put("/api/apps/:id/domain", async (request) => {
    const app = ownApp(ctx, ctx.user(request), request.params.id);
    const { domain } = await request.json();
    if (domain === null) {
      ctx.domains.delete(app.id);
      return domainRecord(ctx, app.id, false);
    }
    const name = text(domain, "domain").trim().toLowerCase();
    if (!DOMAIN.test(name)) throw badRequest("That is not a domain name.");
    ctx.domains.set(app.id, { domain: name, state: "waiting", checks: 0 });
    return domainRecord(ctx, app.id, false);
  });
  router.post("/api/apps/:id/like", async (request) => {
    const { id } = ctx.user(request);
    const app = ctx.apps.get(request.params.id);
    if (!app) throw notFound("App not found.");
    const liked = ctx.likes.get(app.id) ?? new Set<string>();
    if (optionalBoolean((await request.json()).on, "on")) liked.add(id);
    else liked.delete(id);
    ctx.likes.set(app.id, liked);
  });
}

function publish(ctx: WebApiContext, owner: AuthUser, body: Record<string, unknown>) {
  const title = text(body.title, "title").trim() || "Untitled";
  const projectId = optionalText(body.projectId, "projectId");
  const visibility = body.visibility === "public" ? "public" : "private";
  let app = projectId
    ? [...ctx.apps.values()].find(
        (candidate) => candidate.ownerId === owner.id && candidate.projectId === projectId,
      )
    : undefined;
  const profile = profileOf(ctx, owner);
  if (!app) {
    app = {
      id: randomBytes(4).toString("hex"),
      ownerId: owner.id,
      projectId,
      title,
      slug: freeSlug(ctx, title),
      status: "live",
      visibility,
      forkable: false,
      views: 0,
      visitsThisMonth: 0,
      bytes: 0,
      createdAt: Date.now(),
      handle: profile.handle ?? owner.email.split("@")[0],
      author: profile.displayName ?? owner.email.split("@")[0],
    };
    ctx.apps.set(app.id, app);
  }
  app.title = title;
  app.description = optionalText(body.description, "description");
  app.visibility = visibility;
  app.status = "live";
  app.forkable = optionalBoolean(body.forkable, "forkable") ?? false;
  app.bytes = typeof body.bytes === "number" ? body.bytes : 0;
  app.template = optionalText(body.template, "template");
  if (body.build !== undefined) app.build = buildRecord(body.build);
  if (visibility === "private") app.key ??= randomBytes(8).toString("hex");
  return {
    id: app.id,
    url: liveAddress(ctx.settings.siteUrl(), app.slug),
    ...(app.key && visibility === "private" ? { key: app.key } : {}),
  };
}

function updateApp(ctx: WebApiContext, app: PublishedApp, patch: Record<string, unknown>) {
  let key: string | undefined;
  if (patch.status !== undefined) {
    if (patch.status !== "live" && patch.status !== "unpublished")
      throw badRequest("status must be live or unpublished");
    app.status = patch.status;
  }
  if (patch.visibility !== undefined) {
    if (patch.visibility !== "public" && patch.visibility !== "private")
      throw badRequest("visibility must be public or private");
    if (patch.visibility === "private" && app.visibility !== "private")
      key = app.key = randomBytes(8).toString("hex");
    app.visibility = patch.visibility;
  }
  if (patch.forkable !== undefined) app.forkable = optionalBoolean(patch.forkable, "forkable")!;
  if (patch.slug !== undefined) {
    const slug = text(patch.slug, "slug");
    if (!SLUG.test(slug)) throw badRequest("Use lowercase letters, digits and dashes.");
    if ([...ctx.apps.values()].some((other) => other.id !== app.id && other.slug === slug))
      throw conflict("That name is taken.");
    app.slug = slug;
  }
  if (patch.category !== undefined)
    app.category = patch.category === null ? null : text(patch.category, "category");
  if (patch.tags !== undefined) {
    if (!Array.isArray(patch.tags) || !patch.tags.every((tag) => typeof tag === "string"))
      throw badRequest("tags must be texts");
    app.tags = patch.tags as string[];
  }
  if (patch.stores !== undefined) app.stores = patch.stores as Record<string, string>;
  if (patch.build !== undefined) app.build = buildRecord(patch.build);
  // Not a change the page makes: tests set a picture address (one that fails to load, say).
  if (patch.picture !== undefined)
    app.picture = patch.picture === null ? undefined : text(patch.picture, "picture");
  return key ? { key } : {};
}

function describeApp(ctx: WebApiContext, app: PublishedApp) {
  const domain = ctx.domains.get(app.id);
  return {
    id: app.id,
    title: app.title,
    ...(app.description ? { description: app.description } : {}),
    slug: app.slug,
    ...optionalField("address", appAddress(ctx, app)),
    url: `/apps/${app.slug}`,
    status: app.status,
    visibility: app.visibility,
    forkable: app.forkable,
    views: app.views,
    likes: likeCount(ctx, app.id),
    visitsThisMonth: app.visitsThisMonth,
    bytes: app.bytes,
    ...(app.category ? { category: app.category } : {}),
    ...(app.tags ? { tags: app.tags } : {}),
    ...(app.build ? { build: app.build } : {}),
    ...(app.stores ? { stores: app.stores } : {}),
    ...optionalField("picture", app.picture),
    cover: appCover(ctx, app) !== undefined,
    ...(domain ? { customDomain: domain.domain } : {}),
  };
}

/** The domain record; a waiting domain turns active after a few checks, as DNS would. */
function domainRecord(ctx: WebApiContext, appId: string, check: boolean) {
  const domain = ctx.domains.get(appId);
  if (!domain) return { domain: null, state: "active", target: DOMAIN_TARGET, detail: "" };
  if (check && domain.state === "waiting" && ++domain.checks >= 2)
    domain.state = domain.domain.endsWith(NEVER_RESOLVES) ? "problem" : "active";
  return {
    domain: domain.domain,
    state: domain.state,
    target: DOMAIN_TARGET,
    detail: DOMAIN_DETAILS[domain.state],
  };
}

const DOMAIN_DETAILS: Record<Domain["state"], string> = {
  active: "The certificate is in place.",
  waiting: "Waiting for the DNS record to appear.",
  problem: "The name does not resolve, so no certificate can be made for it.",
};

/** A published app that the asker may continue from: public and live, or their own. */
function forkableApp(ctx: WebApiContext, request: RequestContext): PublishedApp {
  const app = ctx.apps.get(request.params.id);
  const me = ctx.optionalUser(request);
  const visible = app && (app.ownerId === me?.id || (app.status === "live" && app.visibility === "public"));
  if (!app || !visible) throw notFound("No published app has that code.");
  if (!app.forkable && app.ownerId !== me?.id)
    throw new HttpError(403, "The maker of this app does not allow forks.");
  return app;
}

async function bundleBody(request: RequestContext): Promise<Buffer> {
  const body = await readBody(request.req, MAX_BUNDLE_BYTES);
  if (body.length === 0) throw badRequest("The bundle is empty.");
  return body;
}

function buildRecord(value: unknown): { bytes: number } | null {
  if (value === null) return null;
  const bytes = (value as { bytes?: unknown } | undefined)?.bytes;
  if (typeof bytes !== "number" || !Number.isInteger(bytes) || bytes < 0)
    throw badRequest("build must hold its size in bytes");
  return { bytes };
}

/** `{ key: value }`, or nothing when the value is absent. */
export const optionalField = <K extends string>(key: K, value: string | undefined) =>
  (value === undefined ? {} : { [key]: value }) as Partial<Record<K, string>>;

function ownApp(ctx: WebApiContext, owner: AuthUser, appId: string): PublishedApp {
  const app = ctx.apps.get(appId);
  if (!app || app.ownerId !== owner.id) throw notFound("App not found.");
  return app;
}

function freeSlug(ctx: WebApiContext, title: string): string {
  const base =
    title
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-+|-+$/g, "")
      .slice(0, 32) || "app";
  let slug = base;
  for (let n = 2; [...ctx.apps.values()].some((app) => app.slug === slug); n++) slug = `${base}-${n}`;
  return slug;
}
