// Endpoints of a project's assets: the list, adding a file from this computer, a model's facts.
import { notFound, text, type Router } from "../../lib/http.ts";
import { addAsset, listAssets } from "../assets.ts";
import type { AgentContext } from "../context.ts";
import { modelFacts } from "../model-facts.ts";

export function assetRoutes(router: Router, ctx: AgentContext): void {
  const { projects, files } = ctx;

  router.get("/projects/:id/assets", ({ params }) => listAssets(files, projects.dir(params.id)));

  router.post("/projects/:id/assets", async ({ params, json }) =>
    addAsset(files, projects.dir(params.id), text((await json()).path, "path")),
  );

  router.get("/projects/:id/assets/model", async ({ params, query }) => {
    const root = projects.dir(params.id);
    const path = query.get("path") ?? "";
    const bytes = await files.read(root, path);
    if (bytes === null) throw notFound(`file not found: ${path}`);
    return modelFacts(files, root, path, bytes);
  });
}
