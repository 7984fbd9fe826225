// Headset builds of a project: start one (saved in Builds/, installed when asked) and its state.
import { badRequest, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import type { HeadsetBuilds } from "../engine/builds.ts";

export function buildRoutes(router: Router, ctx: AgentContext, builds: HeadsetBuilds): void {
  const { projects } = ctx;

  router.get("/projects/:id/build", ({ params }) => {
    projects.get(params.id);
    return builds.status(params.id);
  });

  router.post("/projects/:id/build", async ({ params, json }) => {
    const project = projects.get(params.id);
    const install = (await json()).install;
    if (typeof install !== "boolean") throw badRequest("install must be true or false");
    builds.start(project.id, projects.dir(project.id), project.name, install);
  });
}
