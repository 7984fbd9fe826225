// Connected services: the user's accounts, the services on offer, and the link flow through the
// service's own page.
import { randomBytes } from "node:crypto";
import { handled, notFound, text, type Router } from "../../lib/http.ts";
import type { WebApiContext } from "../context.ts";

/** A square icon as an inline SVG picture, the way the service list serves most of them. */
const svgIcon = (color: string, letter: string) =>
  `data:image/svg+xml,${encodeURIComponent(
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><rect width="20" height="20" rx="4" fill="${color}"/><text x="10" y="14" font-size="11" text-anchor="middle" fill="#fff">${letter}</text></svg>`,
  )}`;

const CONNECT_APPS: { slug: string; name: string; description: string; icon?: string }[] = [
  { slug: "github", name: "GitHub", description: "Issues and pull requests.", icon: svgIcon("#24292f", "G") },
  { slug: "slack", name: "Slack", description: "Post to channels.", icon: svgIcon("#4a154b", "S") },
  { slug: "notion", name: "Notion", description: "Read and write pages.", icon: svgIcon("#111111", "N") },
  // One service comes without an icon: the page draws its first letter.
  { slug: "google-sheets", name: "Google Sheets", description: "Fetch and fill sheets." },
];

export function connectRoutes(router: Router, ctx: WebApiContext): void {
  router.get("/api/connect/accounts", (request) => {
    const unhealthy = new Set(ctx.settings.failures.unhealthyApps ?? []);
    const accounts = ctx.accounts.get(ctx.user(request).id) ?? [];
    return { accounts: accounts.map((account) => ({ ...account, healthy: !unhealthy.has(account.app) })) };
  });
  router.get("/api/connect/apps", (request) => {
    ctx.user(request);
    const q = (request.query.get("q") ?? "").toLowerCase();
    return {
      apps: CONNECT_APPS.filter((app) => app.name.toLowerCase().includes(q) || app.slug.includes(q)),
    };
  });
  router.post("/api/connect/link", async (request) => {
    const { id } = ctx.user(request);
    const app = text((await request.json()).app, "app");
    if (!CONNECT_APPS.some((candidate) => candidate.slug === app)) throw notFound("Unknown service.");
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
    const app = CONNECT_APPS.find((candidate) => candidate.slug === link.app)!;
    const list = ctx.accounts.get(link.userId) ?? [];
    const ofApp = list.filter((account) => account.app === app.slug).length;
    list.push({
      id: randomBytes(6).toString("hex"),
      app: app.slug,
      appName: app.name,
      name: `workspace ${ofApp + 1}`,
      ...(app.icon ? { icon: app.icon } : {}),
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
