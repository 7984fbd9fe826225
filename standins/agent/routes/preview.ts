// The project's live preview: start or reuse its server, stop it, rewrite its preview tools.
import type { Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import { writePreviewTools } from "../preview-tools.ts";

export function previewRoutes(router: Router, ctx: AgentContext, answerDelayMs = 0): void {
  const { projects, previews } = ctx;

  // The body's `accessToken` is not needed here and is never written anywhere.
  router.post("/projects/:id/preview", async ({ params }) => {
    const server = await previews.start(params.id, projects.dir(params.id));
    if (answerDelayMs > 0) await new Promise((resolve) => setTimeout(resolve, answerDelayMs));
    return { url: server.url };
  });

  router.delete("/projects/:id/preview", async ({ params }) => {
    projects.get(params.id);
    await previews.stop(params.id);
  });

  router.post("/projects/:id/preview-tools", async ({ params }) => {
    await writePreviewTools(projects.dir(params.id));
  });
}
