// Headset editing sessions of a take: start, push and stop, with the page listener behind the
// session links, and test settings for slow answers, failing pushes and short lifetimes.
import { badRequest, optionalInteger, text, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import { startHeadsetPages } from "../headset-page.ts";
import { HeadsetSessions } from "../headset-sessions.ts";

export interface HeadsetRoutes {
  close(): Promise<void>;
}

function nonNegative(value: unknown, name: string): number | undefined {
  const given = optionalInteger(value, name);
  if (given !== undefined && given < 0) throw badRequest(`${name} must not be negative`);
  return given;
}

export async function headsetRoutes(router: Router, ctx: AgentContext): Promise<HeadsetRoutes> {
  const { projects } = ctx;
  const sessions = new HeadsetSessions();
  const pages = await startHeadsetPages(
    sessions,
    async (projectId) => (await ctx.previews.start(projectId, projects.dir(projectId))).url,
  );

  router.post("/projects/:id/authoring/headset", async ({ params, json }) => {
    projects.dir(params.id);
    const path = text((await json()).path, "path");
    const session = sessions.start(params.id, path);
    return {
      id: session.id,
      url: pages.link(session.secret),
      expiresAt: new Date(session.expiresAt).toISOString(),
    };
  });

  router.put("/projects/:id/authoring/headset/:session", async ({ params, json }) => ({
    intents: await sessions.push(params.id, params.session, await json()),
  }));

  router.delete("/projects/:id/authoring/headset/:session", ({ params }) => {
    sessions.stop(params.id, params.session);
  });

  router.post("/control/headset", async ({ json }) => {
    const body = await json();
    const lifetimeMs = nonNegative(body.lifetimeMs, "lifetimeMs");
    const answerDelayMs = nonNegative(body.answerDelayMs, "answerDelayMs");
    if (lifetimeMs !== undefined) sessions.settings.lifetimeMs = lifetimeMs;
    if (answerDelayMs !== undefined) sessions.settings.answerDelayMs = answerDelayMs;
    if (body.failAfterPushes === null) delete sessions.settings.failAfterPushes;
    else {
      const failAfter = nonNegative(body.failAfterPushes, "failAfterPushes");
      if (failAfter !== undefined) sessions.settings.failAfterPushes = failAfter;
    }
  });
  router.get("/control/headset", () => ({ stops: sessions.stops }));

  return {
    async close() {
      sessions.stopAll();
      await pages.close();
    },
  };
}
