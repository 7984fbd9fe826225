// A native project's frame through its engine: the PNG, with the engine's check in a header.
import { conflict, handled, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import { renderFrame } from "../engine/frame.ts";
import { engineOf, missingTool, type ToolchainRecord } from "../engine/toolchains.ts";
import { readScene } from "../../preview/server.ts";

export interface CaptureSettings {
  toolchains: () => ToolchainRecord;
  firstDelayMs: number;
  width: number;
  height: number;
}

export function engineFrameRoutes(router: Router, ctx: AgentContext, settings: CaptureSettings): void {
  const { projects } = ctx;
  const captured = new Set<string>();

  router.post("/projects/:id/capture", async ({ params, res }) => {
    const project = projects.get(params.id);
    const kind = engineOf(project.template);
    if (!kind) throw conflict("This project has no native engine: its preview is live.");
    const missing = missingTool(kind, settings.toolchains());
    if (missing) throw conflict(missing);
    if (!captured.has(project.id)) {
      await new Promise((resolve) => setTimeout(resolve, settings.firstDelayMs));
      captured.add(project.id);
    }
    const { objects } = await readScene(projects.dir(project.id));
    const frame = renderFrame(objects, settings.width, settings.height);
    res.writeHead(200, {
      "content-type": "image/png",
      "content-length": frame.png.length,
      "cache-control": "no-store",
      "x-quillmoor-check": encodeURIComponent(frame.check),
    });
    res.end(frame.png);
    return handled;
  });
}
