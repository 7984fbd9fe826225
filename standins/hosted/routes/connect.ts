// Connected services: the user's accounts, the services on offer, and the link flow through the
// service's own page.
import { randomBytes } from "node:crypto";
import { handled, notFound, text, type Router } from "../../lib/http.ts";
import type { WebApiContext } from "../context.ts";

const CONNECT_APPS = [
  { app: "github", name: "GitHub", icon: "github" },
  { app: "slack", name: "Slack", icon: "slack" },
  { app: "notion", name: "Notion", icon: "notion" },
  { app: "google-drive", name: "Google Drive", icon: "google-drive" },
];

export function connectRoutes(router: Router, ctx: WebApiContext): void {
  router.get("/api/connect/accounts", (request) => ({
    accounts: ctx.accounts.get(ctx.user(request).id) ?? [],
  }));
  router.get("/api/connect/apps", (request) => {
    ctx.user(request);
    const q = (request.query.get("q") ?? "").toLowerCase();
    return {
      apps: CONNECT_APPS.filter((app) => app.name.toLowerCase().includes(q) || app.app.includes(q)),
    };
  });
  router.post("/api/connect/link", async (request) => {
    const { id } = ctx.user(request);
    const app = text((await request.json()).app, "app");
    if (!CONNECT_APPS.some((candidate) => candidate.app === app)) throw notFound("Unknown service.");
    const state = randomBytes(12).toString("hex");
    ctx.pendingLinks.set(state, { userId: id, app });
    return { url: `${ctx.settings.siteUrl()}/connect/${app}?state=${state}` };
  });
  router.delete("/api/connect/accounts/:id", (request) => {
    const { id } = ctx.user(request);
    const list = ctx.accounts.get(id) ?? [];
    if (!list.some((account) => account.id === request.params.id)) throw notFound("Account not found.");
    ctx.accounts.set(
      id,
      list.filter((account) => account.id !== request.params.id),
    );
  });
  // The service's link page that `link` sends the browser to: visiting it connects the account.
  router.get("/connect/:app", ({ params, query, res }) => {
    const link = ctx.pendingLinks.get(query.get("state") ?? "");
    if (!link || link.app !== params.app) throw notFound("This link expired.");
    ctx.pendingLinks.delete(query.get("state")!);
    const app = CONNECT_APPS.find((candidate) => candidate.app === link.app)!;
    const list = ctx.accounts.get(link.userId) ?? [];
    list.push({
      id: randomBytes(6).toString("hex"),
      app: app.app,
      appName: app.name,
      icon: app.icon,
      healthy: true,
    });
    ctx.accounts.set(link.userId, list);
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    res.end(
      `<!doctype html><meta charset="utf-8"><title>Connected</title><p>${app.name} is connected. You can close this tab.</p>`,
    );
    return handled;
  });
}
