// Endpoints of publishing and forking, and of the headset app the publish dialog offers.
import { badRequest, optionalBoolean, optionalText, text, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import { requireToken } from "../github.ts";

const VISIBILITIES = new Set(["public", "unlisted", "private"]);
const APP_ID = /^[A-Za-z0-9-]{1,64}$/;

export function publishingRoutes(router: Router, ctx: AgentContext): void {
  const { projects } = ctx;

  router.post("/projects/:id/publish", async ({ params, json }) => {
    const project = projects.get(params.id);
    const body = await json();
    const visibility = optionalText(body.visibility, "visibility") ?? "public";
    if (!VISIBILITIES.has(visibility)) throw badRequest("visibility must be public, unlisted or private");
    const result = await ctx.publisher.publish(project, projects.dir(params.id), {
      accessToken: requireToken(body.accessToken),
      title: text(body.title, "title"),
      description: optionalText(body.description, "description"),
      visibility,
      forkable: optionalBoolean(body.forkable, "forkable") ?? false,
      includeBuild: optionalBoolean(body.includeBuild, "includeBuild") ?? false,
      film: optionalText(body.film, "film"),
      filmRevision: optionalText(body.filmRevision, "filmRevision"),
    });
    await projects.update(params.id, (record) => (record.published = { url: result.url, visibility }));
    return result;
  });

  router.post("/projects/fork", async ({ json }) => {
    const body = await json();
    const appId = text(body.appId, "appId");
    if (!APP_ID.test(appId)) throw badRequest("appId is not a published app");
    return ctx.publisher.fork(projects, appId, optionalText(body.accessToken, "accessToken"));
  });
}
