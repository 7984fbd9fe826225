// Endpoints of the agent's skills: the computer's list, the reviewed catalogue's texts and adding
// from it, and each project's skills.
import { boolean, text, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";

export function skillRoutes(router: Router, ctx: AgentContext): void {
  const { skills, projects } = ctx;
  const template = (projectId: string) => projects.get(projectId).template;

  router.get("/skills", () => skills.list());
  router.post("/skills", async ({ json }) => skills.addFolder(text((await json()).path, "path")));
  router.get("/skills/catalog/:catalogId", ({ params }) => skills.detail(params.catalogId));
  router.post("/skills/catalog/:catalogId", ({ params }) => skills.installCatalog(params.catalogId));
  router.put("/skills/:name", async ({ params, json }) =>
    skills.enable(params.name, boolean((await json()).enabled, "enabled")),
  );
  router.delete("/skills/:name", ({ params }) => skills.remove(params.name));

  router.get("/projects/:id/skills", ({ params }) => skills.forProject(params.id, template(params.id)));
  router.put("/projects/:id/skills/:name", async ({ params, json }) => {
    const enabled = boolean((await json()).enabled, "enabled");
    skills.enableForProject(params.id, template(params.id), params.name, enabled);
  });
  router.post("/projects/:id/skills/catalog/:catalogId", ({ params }) => {
    template(params.id);
    skills.installForProject(params.id, params.catalogId);
  });
}
