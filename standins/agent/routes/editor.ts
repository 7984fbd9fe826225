// Opening a native project in its engine's editor.
import { conflict, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import { engineOf, missingTool, type ToolchainRecord } from "../engine/toolchains.ts";

export function editorRoutes(router: Router, ctx: AgentContext, toolchains: () => ToolchainRecord): void {
  router.post("/projects/:id/open-editor", ({ params }) => {
    const project = ctx.projects.get(params.id);
    const kind = engineOf(project.template);
    if (!kind) throw conflict("This project has no native engine to open.");
    const missing = missingTool(kind, toolchains());
    if (missing) throw conflict(missing);
    // The editor is another program on the computer; nothing of it runs here.
  });
}
