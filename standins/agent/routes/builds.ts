// Headset builds of a project: start one (saved in Builds/, installed when asked) and its state.
import { badRequest, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import type { HeadsetBuilds } from "../engine/builds.ts";
import { builtApp } from "../built-app.ts";

export function buildRoutes(router: Router, ctx: AgentContext, builds: HeadsetBuilds): void {
  const { projects } = ctx;

  // The build's state, and the app the last build left, which the publish dialog offers.
  router.get("/projects/:id/build", async ({ params }) => {
    projects.get(params.id);
    const { state, message } = builds.status(params.id);
    const app = await builtApp(projects.dir(params.id));
    return { state, ...(message !== undefined && { message }), ...(app && { app }) };
  });

  router.post("/projects/:id/build", async ({ params, json }) => {
    const project = projects.get(params.id);
    const install = (await json()).install;
    if (typeof install !== "boolean") throw badRequest("install must be true or false");
    builds.start(project.id, projects.dir(project.id), project.name, install);
  });
}
