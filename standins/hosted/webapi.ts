// The maker's web API: templates, profile, published apps, community, teams, connected services,
// and the receiving end of run summaries, ratings, feedback and error reports. Kept in memory.
import type { IncomingMessage, ServerResponse } from "node:http";
import type { Router } from "../lib/http.ts";
import { seedSkillProjects } from "./catalog-fixtures.ts";
import { createWebApiContext, type WebApiSettings } from "./context.ts";
import type { HostedInbox } from "./records.ts";
import { agentKeyRoutes } from "./routes/agent-key.ts";
import { appRoutes } from "./routes/apps.ts";
import { communityRoutes, seedCommunity } from "./routes/community.ts";
import { connectRoutes } from "./routes/connect.ts";
import { experimentRoutes } from "./routes/experiments.ts";
import { leaderboardRoutes } from "./routes/leaderboard.ts";
import { profileRoutes } from "./routes/profile.ts";
import { reportRoutes } from "./routes/reports.ts";
import { teamRoutes } from "./routes/team.ts";
import { teamSpendingRoutes } from "./routes/team-spending.ts";
import { templateRoutes } from "./routes/templates.ts";

export interface WebApi {
  /** What the web API received, for tests to look at. */
  inbox: HostedInbox;
  routes(router: Router): void;
  /** Answers a request for a live app's address; false when the path is not one. */
  serveLive(req: IncomingMessage, res: ServerResponse, url: URL): Promise<boolean>;
}

export function createWebApi(settings: WebApiSettings): WebApi {
  const ctx = createWebApiContext(settings);
  const seeded = seedCommunity(ctx);
  seedSkillProjects(ctx);
  return {
    inbox: ctx.inbox,
    async serveLive(req, res, url) {
      await seeded;
      return ctx.bundles.serve(ctx.apps.values(), req, res, url);
    },
    routes(router) {
      templateRoutes(router, ctx);
      reportRoutes(router, ctx);
      experimentRoutes(router, ctx);
      agentKeyRoutes(router, ctx);
      profileRoutes(router, ctx);
      appRoutes(router, ctx);
      communityRoutes(router, ctx);
      leaderboardRoutes(router);
      connectRoutes(router, ctx);
      teamRoutes(router, ctx);
      teamSpendingRoutes(router, ctx);
    },
  };
}
