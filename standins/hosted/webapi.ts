// The maker's web API: templates, profile, published apps, community, teams, connected services,
// and the receiving end of run summaries, ratings, feedback and error reports. Kept in memory.
import { createHmac, randomBytes } from "node:crypto";
import {
  badRequest,
  conflict,
  handled,
  HttpError,
  notFound,
  optionalBoolean,
  optionalText,
  text,
  type RequestContext,
  type Router,
} from "../lib/http.ts";
import { bearer, type AuthService, type AuthUser } from "./auth.ts";

interface PublishedApp {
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
  handle: string;
  author: string;
}

interface Domain {
  domain: string;
  state: "waiting" | "active";
  checks: number;
}

interface Team {
  id: string;
  name: string;
  members: { userId: string; email: string; role: string }[];
  invitations: { id: string; email: string }[];
  spending: { mode: string; vendors: { host: string; state: string }[] };
}

interface ConnectedAccount {
  id: string;
  app: string;
  appName: string;
  icon: string;
  healthy: boolean;
}

/** What the web API received, for tests to look at. */
export interface HostedInbox {
  telemetry: Record<string, unknown>[];
  feedback: Record<string, unknown>[];
  appFeedback: Record<string, unknown>[];
  errors: Record<string, unknown>[];
}

const CONNECT_APPS = [
  { app: "github", name: "GitHub", icon: "github" },
  { app: "slack", name: "Slack", icon: "slack" },
  { app: "notion", name: "Notion", icon: "notion" },
  { app: "google-drive", name: "Google Drive", icon: "google-drive" },
];
const MANAGING_ROLES = new Set(["owner", "admin"]);
const SLUG = /^[a-z0-9](?:[a-z0-9-]{0,38}[a-z0-9])?$/;
const SORTS = new Set(["views", "likes", "new", "following"]);

export interface WebApiSettings {
  auth: AuthService;
  /** The site's own address, used in app and page links. */
  siteUrl: () => string;
  templates: Record<string, unknown>[];
}

export class WebApi {
  readonly inbox: HostedInbox = { telemetry: [], feedback: [], appFeedback: [], errors: [] };
  private readonly signingKey = randomBytes(32);
  private readonly profiles = new Map<string, { handle: string; displayName: string }>();
  private readonly welcome = new Map<string, unknown>();
  private readonly agentKeys = new Map<string, string>();
  private readonly apps = new Map<string, PublishedApp>();
  private readonly domains = new Map<string, Domain>();
  private readonly likes = new Map<string, Set<string>>();
  private readonly follows = new Map<string, Set<string>>();
  private readonly collections = new Map<string, { ownerId: string; name: string; apps: Set<string> }>();
  private readonly teams = new Map<string, Team>();
  private readonly accounts = new Map<string, ConnectedAccount[]>();
  private readonly pendingLinks = new Map<string, { userId: string; app: string }>();

  constructor(private readonly settings: WebApiSettings) {
    this.seedCommunity();
  }

  routes(router: Router): void {
    const user = (ctx: RequestContext): AuthUser => {
      const found = this.settings.auth.userFor(bearer(ctx.req.headers.authorization) ?? "");
      if (!found) throw new HttpError(401, "Sign in to continue.");
      return found;
    };
    const optionalUser = (ctx: RequestContext) =>
      this.settings.auth.userFor(bearer(ctx.req.headers.authorization) ?? "");

    router.get("/api/templates", () => ({ templates: this.settings.templates }));

    router.post("/api/telemetry", async (ctx) => {
      user(ctx);
      const summary = await ctx.json();
      if (typeof summary.runId !== "string" || typeof summary.engine !== "string")
        throw badRequest("runId and engine are required");
      this.inbox.telemetry.push(summary);
    });

    router.post("/api/feedback", async (ctx) => {
      user(ctx);
      const payload = await ctx.json();
      if (!["up", "down", "none"].includes(payload.rating as string))
        throw new HttpError(422, "rating is invalid");
      this.inbox.feedback.push(payload);
    });

    router.post("/api/feedback/app", async (ctx) => {
      const body = await ctx.json();
      if (!optionalText(body.message, "message")?.trim()) throw badRequest("Write a message first.");
      this.inbox.appFeedback.push({ ...body, userId: optionalUser(ctx)?.id ?? null });
    });

    router.post("/api/errors", async ({ json }) => {
      const { reports } = await json();
      if (!Array.isArray(reports) || reports.length > 10)
        throw badRequest("reports must be a list of at most ten");
      this.inbox.errors.push(...(reports as Record<string, unknown>[]));
    });

    router.get("/api/experiments/assignment", (ctx) => {
      const { id } = user(ctx);
      const engine = ctx.query.get("engine");
      if (!engine) throw badRequest("engine is required");
      const arm =
        createHmac("sha256", this.signingKey).update(`${id}:${engine}`).digest()[0] % 2 === 0
          ? "control"
          : "concise";
      return { experiment: "prompt-style", arm, ...(arm === "concise" ? { variant: "concise" } : {}) };
    });

    router.post("/api/agent/v1/key", (ctx) => {
      const { id } = user(ctx);
      if (!this.agentKeys.has(id)) this.agentKeys.set(id, `qk_${randomBytes(16).toString("hex")}`);
      return { key: this.agentKeys.get(id) };
    });

    router.get("/api/profile", (ctx) => this.profile(user(ctx)));
    router.put("/api/profile", async (ctx) => {
      const { id } = user(ctx);
      const body = await ctx.json();
      const handle = text(body.handle, "handle").trim().toLowerCase();
      if (!/^[a-z0-9_]{3,24}$/.test(handle))
        throw badRequest("A handle has 3 to 24 lowercase letters, digits or underscores.");
      for (const [other, profile] of this.profiles)
        if (other !== id && profile.handle === handle) throw conflict("That handle is taken.");
      this.profiles.set(id, {
        handle,
        displayName: optionalText(body.displayName, "displayName")?.trim() || handle,
      });
    });

    router.get("/api/account/welcome", (ctx) => {
      const answers = this.welcome.get(user(ctx).id);
      return answers === undefined ? {} : { answers };
    });
    router.put("/api/account/welcome", async (ctx) => {
      this.welcome.set(user(ctx).id, await ctx.json());
    });

    // Publishing, as the agent calls it: one app per project of the user.
    router.post("/api/apps", async (ctx) => {
      const owner = user(ctx);
      const body = await ctx.json();
      return this.publish(owner, body);
    });
    router.get("/api/apps", (ctx) => {
      const { id } = user(ctx);
      return [...this.apps.values()].filter((app) => app.ownerId === id).map((app) => this.describeApp(app));
    });
    // What the agent needs to continue a published app as a project of one's own.
    router.get("/api/apps/:id/fork", (ctx) => {
      const app = this.apps.get(ctx.params.id);
      const me = optionalUser(ctx);
      const visible =
        app && (app.ownerId === me?.id || (app.status === "live" && app.visibility === "public"));
      if (!app || !visible) throw notFound("No published app has that code.");
      if (!app.forkable && app.ownerId !== me?.id)
        throw new HttpError(403, "The maker of this app does not allow forks.");
      return { id: app.id, title: app.title };
    });
    router.patch("/api/apps/:id", async (ctx) =>
      this.updateApp(this.ownApp(user(ctx), ctx.params.id), await ctx.json()),
    );
    router.post("/api/apps/:id/key", (ctx) => {
      const app = this.ownApp(user(ctx), ctx.params.id);
      app.key = randomBytes(8).toString("hex");
      return { key: app.key };
    });
    router.delete("/api/apps/:id", (ctx) => {
      const app = this.ownApp(user(ctx), ctx.params.id);
      this.apps.delete(app.id);
      this.domains.delete(app.id);
    });
    router.get("/api/apps/:id/domain", (ctx) =>
      this.domainRecord(this.ownApp(user(ctx), ctx.params.id).id, true),
    );
    router.put("/api/apps/:id/domain", async (ctx) => {
      const app = this.ownApp(user(ctx), ctx.params.id);
      const { domain } = await ctx.json();
      if (domain === null) {
        this.domains.delete(app.id);
        return { domain: null, state: "active", target: this.target(), detail: "" };
      }
      const name = text(domain, "domain").trim().toLowerCase();
      if (!/^(?=.{4,253}$)([a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,63}$/.test(name))
        throw badRequest("That is not a domain name.");
      this.domains.set(app.id, { domain: name, state: "waiting", checks: 0 });
      return this.domainRecord(app.id, false);
    });
    router.post("/api/apps/:id/like", async (ctx) => {
      const { id } = user(ctx);
      const app = this.apps.get(ctx.params.id);
      if (!app) throw notFound("App not found.");
      const liked = this.likes.get(app.id) ?? new Set<string>();
      if (optionalBoolean((await ctx.json()).on, "on")) liked.add(id);
      else liked.delete(id);
      this.likes.set(app.id, liked);
    });

    router.get("/api/community", (ctx) => {
      const me = optionalUser(ctx);
      const sort = ctx.query.get("sort") ?? "views";
      if (!SORTS.has(sort)) throw badRequest("unknown sort");
      const following = me ? (this.follows.get(me.id) ?? new Set<string>()) : new Set<string>();
      let apps = [...this.apps.values()].filter(
        (app) => app.status === "live" && app.visibility === "public",
      );
      if (sort === "following") apps = apps.filter((app) => following.has(app.handle));
      const skill = ctx.query.get("skill");
      if (skill) apps = apps.filter((app) => app.tags?.includes(skill));
      const likes = (app: PublishedApp) => this.likes.get(app.id)?.size ?? 0;
      apps.sort((a, b) =>
        sort === "likes"
          ? likes(b) - likes(a)
          : sort === "new"
            ? b.createdAt - a.createdAt
            : b.views - a.views,
      );
      return {
        apps: apps.map((app) => ({
          id: app.id,
          title: app.title,
          handle: app.handle,
          author: app.author,
          cover: null,
          url: `/apps/${app.slug}`,
          address: this.address(app),
          forkable: app.forkable,
          likes: likes(app),
          views: app.views,
        })),
        me: me
          ? {
              liked: [...this.likes].filter(([, users]) => users.has(me.id)).map(([appId]) => appId),
              following: [...following],
              collections: [...this.collections]
                .filter(([, collection]) => collection.ownerId === me.id)
                .map(([id, collection]) => ({
                  id,
                  name: collection.name,
                  url: `${this.settings.siteUrl()}/collections/${id}`,
                  apps: [...collection.apps],
                })),
            }
          : null,
      };
    });
    router.post("/api/follows", async (ctx) => {
      const { id } = user(ctx);
      const body = await ctx.json();
      const handle = text(body.handle, "handle");
      const following = this.follows.get(id) ?? new Set<string>();
      if (optionalBoolean(body.on, "on")) following.add(handle);
      else following.delete(handle);
      this.follows.set(id, following);
    });
    router.post("/api/collections", async (ctx) => {
      const { id } = user(ctx);
      const name = text((await ctx.json()).name, "name").trim();
      if (!name) throw badRequest("Name the collection.");
      const collectionId = randomBytes(6).toString("hex");
      this.collections.set(collectionId, { ownerId: id, name, apps: new Set() });
      return { id: collectionId };
    });
    router.delete("/api/collections/:id", (ctx) => {
      this.ownCollection(user(ctx), ctx.params.id);
      this.collections.delete(ctx.params.id);
    });
    router.post("/api/collections/:id/apps", async (ctx) => {
      const collection = this.ownCollection(user(ctx), ctx.params.id);
      const body = await ctx.json();
      const appId = text(body.appId, "appId");
      if (optionalBoolean(body.on, "on")) collection.apps.add(appId);
      else collection.apps.delete(appId);
    });
    router.get("/api/leaderboard", ({ query }) => {
      // The model that finished most runs: for the template when one is asked about, else overall.
      const template = query.get("template");
      return {
        suggestion: {
          scope: template ? "template" : "overall",
          ...(template ? { template } : {}),
          model: "anthropic/claude-sonnet-5.5",
          finished: 0.86,
          usd: 0.42,
        },
      };
    });

    router.get("/api/connect/accounts", (ctx) => ({ accounts: this.accounts.get(user(ctx).id) ?? [] }));
    router.get("/api/connect/apps", (ctx) => {
      user(ctx);
      const q = (ctx.query.get("q") ?? "").toLowerCase();
      return {
        apps: CONNECT_APPS.filter((app) => app.name.toLowerCase().includes(q) || app.app.includes(q)),
      };
    });
    router.post("/api/connect/link", async (ctx) => {
      const { id } = user(ctx);
      const app = text((await ctx.json()).app, "app");
      if (!CONNECT_APPS.some((candidate) => candidate.app === app)) throw notFound("Unknown service.");
      const state = randomBytes(12).toString("hex");
      this.pendingLinks.set(state, { userId: id, app });
      return { url: `${this.settings.siteUrl()}/connect/${app}?state=${state}` };
    });
    router.delete("/api/connect/accounts/:id", (ctx) => {
      const { id } = user(ctx);
      const list = this.accounts.get(id) ?? [];
      if (!list.some((account) => account.id === ctx.params.id)) throw notFound("Account not found.");
      this.accounts.set(
        id,
        list.filter((account) => account.id !== ctx.params.id),
      );
    });
    // The service's link page that `link` sends the browser to: visiting it connects the account.
    router.get("/connect/:app", ({ params, query, res }) => {
      const link = this.pendingLinks.get(query.get("state") ?? "");
      if (!link || link.app !== params.app) throw notFound("This link expired.");
      this.pendingLinks.delete(query.get("state")!);
      const app = CONNECT_APPS.find((candidate) => candidate.app === link.app)!;
      const list = this.accounts.get(link.userId) ?? [];
      list.push({
        id: randomBytes(6).toString("hex"),
        app: app.app,
        appName: app.name,
        icon: app.icon,
        healthy: true,
      });
      this.accounts.set(link.userId, list);
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      res.end(
        `<!doctype html><meta charset="utf-8"><title>Connected</title><p>${app.name} is connected. You can close this tab.</p>`,
      );
      return handled;
    });

    this.teamRoutes(router, user);
  }

  private teamRoutes(router: Router, user: (ctx: RequestContext) => AuthUser): void {
    const teamOf = (userId: string) =>
      [...this.teams.values()].find((team) => team.members.some((member) => member.userId === userId));
    const managedTeam = (ctx: RequestContext) => {
      const me = user(ctx);
      const team = teamOf(me.id);
      if (!team) throw notFound("You are not in a team.");
      const role = team.members.find((member) => member.userId === me.id)!.role;
      if (!MANAGING_ROLES.has(role)) throw new HttpError(403, "Only team admins can do that.");
      return team;
    };

    router.get("/api/team", (ctx) => {
      const me = user(ctx);
      const team = teamOf(me.id);
      const invited = [...this.teams.values()].flatMap((candidate) =>
        candidate.invitations
          .filter((invitation) => invitation.email === me.email)
          .map((invitation) => ({ id: invitation.id, teamName: candidate.name })),
      );
      if (!team) return { invited };
      return {
        team: {
          name: team.name,
          role: team.members.find((member) => member.userId === me.id)!.role,
          members: team.members,
          invitations: team.invitations,
        },
        invited,
      };
    });
    router.post("/api/team", async (ctx) => {
      const me = user(ctx);
      const name = text((await ctx.json()).name, "name").trim();
      if (!name) throw badRequest("Name the team.");
      const team = teamOf(me.id);
      if (team) {
        managedTeam(ctx).name = name;
        return;
      }
      const id = randomBytes(6).toString("hex");
      this.teams.set(id, {
        id,
        name,
        members: [{ userId: me.id, email: me.email, role: "owner" }],
        invitations: [],
        spending: { mode: "off", vendors: [] },
      });
    });
    router.post("/api/team/invitations", async (ctx) => {
      const team = managedTeam(ctx);
      const email = text((await ctx.json()).email, "email")
        .trim()
        .toLowerCase();
      if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email)) throw badRequest("That is not an e-mail address.");
      if (team.members.some((member) => member.email === email)) throw conflict("Already a member.");
      team.invitations.push({ id: randomBytes(6).toString("hex"), email });
    });
    router.delete("/api/team/invitations/:id", (ctx) => {
      const team = managedTeam(ctx);
      team.invitations = team.invitations.filter((invitation) => invitation.id !== ctx.params.id);
    });
    router.post("/api/team/invitations/:id", async (ctx) => {
      const me = user(ctx);
      const action = text((await ctx.json()).action, "action");
      if (action !== "accept" && action !== "decline") throw badRequest("action must be accept or decline");
      const team = [...this.teams.values()].find((candidate) =>
        candidate.invitations.some(
          (invitation) => invitation.id === ctx.params.id && invitation.email === me.email,
        ),
      );
      if (!team) throw notFound("Invitation not found.");
      team.invitations = team.invitations.filter((invitation) => invitation.id !== ctx.params.id);
      if (action === "accept") {
        if (teamOf(me.id)) throw conflict("Leave your current team first.");
        team.members.push({ userId: me.id, email: me.email, role: "member" });
      }
    });
    router.delete("/api/team/members/:id", (ctx) => {
      const team = managedTeam(ctx);
      if (!team.members.some((member) => member.userId === ctx.params.id))
        throw notFound("Member not found.");
      team.members = team.members.filter((member) => member.userId !== ctx.params.id);
    });
    router.post("/api/team/members/:id", async (ctx) => {
      const team = managedTeam(ctx);
      const role = text((await ctx.json()).role, "role");
      if (role !== "member" && role !== "admin") throw badRequest("role must be member or admin");
      const member = team.members.find((candidate) => candidate.userId === ctx.params.id);
      if (!member) throw notFound("Member not found.");
      member.role = role;
    });
    router.get("/api/team/spending", (ctx) => {
      const team = teamOf(user(ctx).id);
      return this.signedSpending(team?.spending ?? { mode: "off", vendors: [] }, team?.id ?? null);
    });
    router.put("/api/team/spending", async (ctx) => {
      const team = managedTeam(ctx);
      const body = await ctx.json();
      const mode = text(body.mode, "mode");
      if (!Array.isArray(body.vendors)) throw badRequest("vendors must be a list");
      const vendors = (body.vendors as Record<string, unknown>[]).map((vendor) => ({
        host: text(vendor?.host, "host"),
        state: text(vendor?.state, "state"),
      }));
      team.spending = { mode, vendors };
      return this.signedSpending(team.spending, team.id);
    });
  }

  /** The team's spending rules with a signature the agent can check. */
  private signedSpending(policy: Team["spending"], teamId: string | null) {
    const signed = JSON.stringify({ team: teamId, policy, at: Date.now() });
    return { policy, signed, sig: createHmac("sha256", this.signingKey).update(signed).digest("hex") };
  }

  private profile(user: AuthUser) {
    return this.profiles.get(user.id) ?? { handle: null, displayName: null };
  }

  private publish(owner: AuthUser, body: Record<string, unknown>) {
    const title = text(body.title, "title").trim() || "Untitled";
    const projectId = optionalText(body.projectId, "projectId");
    const visibility = body.visibility === "public" ? "public" : "private";
    let app = projectId
      ? [...this.apps.values()].find(
          (candidate) => candidate.ownerId === owner.id && candidate.projectId === projectId,
        )
      : undefined;
    const profile = this.profile(owner);
    if (!app) {
      app = {
        id: randomBytes(4).toString("hex"),
        ownerId: owner.id,
        projectId,
        title,
        slug: this.freeSlug(title),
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
      this.apps.set(app.id, app);
    }
    app.title = title;
    app.description = optionalText(body.description, "description");
    app.visibility = visibility;
    app.status = "live";
    app.forkable = optionalBoolean(body.forkable, "forkable") ?? false;
    app.bytes = typeof body.bytes === "number" ? body.bytes : 0;
    if (visibility === "private") app.key ??= randomBytes(8).toString("hex");
    return {
      id: app.id,
      url: this.address(app),
      ...(app.key && visibility === "private" ? { key: app.key } : {}),
    };
  }

  private updateApp(app: PublishedApp, patch: Record<string, unknown>) {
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
      if ([...this.apps.values()].some((other) => other.id !== app.id && other.slug === slug))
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
    if (patch.build !== undefined)
      app.build = patch.build === null ? null : (patch.build as { bytes: number });
    return key ? { key } : {};
  }

  private describeApp(app: PublishedApp) {
    const domain = this.domains.get(app.id);
    return {
      id: app.id,
      title: app.title,
      ...(app.description ? { description: app.description } : {}),
      slug: app.slug,
      address: this.address(app),
      url: `${this.settings.siteUrl()}/apps/${app.slug}`,
      status: app.status,
      visibility: app.visibility,
      forkable: app.forkable,
      views: app.views,
      likes: this.likes.get(app.id)?.size ?? 0,
      visitsThisMonth: app.visitsThisMonth,
      bytes: app.bytes,
      ...(app.category ? { category: app.category } : {}),
      ...(app.tags ? { tags: app.tags } : {}),
      ...(app.build ? { build: app.build } : {}),
      ...(app.stores ? { stores: app.stores } : {}),
      cover: false,
      ...(domain ? { customDomain: domain.domain } : {}),
    };
  }

  /** The domain record; a waiting domain turns active after a few checks, as DNS would. */
  private domainRecord(appId: string, check: boolean) {
    const domain = this.domains.get(appId);
    if (!domain) return { domain: null, state: "active", target: this.target(), detail: "" };
    if (check && domain.state === "waiting" && ++domain.checks >= 2) domain.state = "active";
    return {
      domain: domain.domain,
      state: domain.state,
      target: this.target(),
      detail:
        domain.state === "active" ? "The certificate is in place." : "Waiting for the DNS record to appear.",
    };
  }

  private target() {
    return "apps.quillmoor.example";
  }

  private address(app: PublishedApp) {
    return `https://${app.slug}.apps.quillmoor.example/`;
  }

  private ownApp(owner: AuthUser, appId: string): PublishedApp {
    const app = this.apps.get(appId);
    if (!app || app.ownerId !== owner.id) throw notFound("App not found.");
    return app;
  }

  private ownCollection(owner: AuthUser, id: string) {
    const collection = this.collections.get(id);
    if (!collection || collection.ownerId !== owner.id) throw notFound("Collection not found.");
    return collection;
  }

  private freeSlug(title: string): string {
    const base =
      title
        .toLowerCase()
        .replace(/[^a-z0-9]+/g, "-")
        .replace(/^-+|-+$/g, "")
        .slice(0, 32) || "app";
    let slug = base;
    for (let n = 2; [...this.apps.values()].some((app) => app.slug === slug); n++) slug = `${base}-${n}`;
    return slug;
  }

  /** A few apps by the maker so the community gallery has something to show. */
  private seedCommunity(): void {
    const seed = (id: string, title: string, views: number, tags: string[]) =>
      this.apps.set(id, {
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
        handle: "quillmoor",
        author: "Quillmoor",
      });
    seed("k3v9x2qa", "Orbit Garden", 1240, ["webxr"]);
    seed("m7p2c8wd", "Splat Gallery", 860, ["gaussian-splats"]);
    seed("z4n6b1te", "Hand Menu Kit", 430, ["spatial-ui"]);
  }
}
