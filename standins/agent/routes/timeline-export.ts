// The editable timeline export of a saved take; the test setting makes the next export fail.
import { badRequest, conflict, optionalText, text, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import { revisionOf, TakeStore } from "../takes.ts";
import { otioTimeline, usdLayers, usdSingle, type Take } from "../timeline-files.ts";

export function timelineExportRoutes(router: Router, ctx: AgentContext): void {
  const { projects, files } = ctx;
  const takes = new TakeStore(files);
  let failNext: string | undefined;

  router.post("/projects/:id/authoring/export", async ({ params, json }) => {
    const root = projects.dir(params.id);
    const body = await json();
    if (failNext !== undefined) {
      const message = failNext;
      failNext = undefined;
      throw conflict(message, "export_failed");
    }
    const output = text(body.output, "output").trim();
    const format = body.format;
    if (format !== "usda" && format !== "otio") throw badRequest("format must be usda or otio");
    if (!output.endsWith(`.${format}`) || (format === "otio" && /[/\\]/.test(output))) {
      throw badRequest(`output must be a .${format} file${format === "otio" ? " at the project root" : ""}`);
    }
    const saved = await takes.read(root, text(body.path, "path"));
    if (saved.document === undefined || saved.revision !== body.revision) {
      throw conflict(
        "The take changed since it was saved. Save it again before exporting.",
        "stale_revision",
      );
    }
    const existing = await files.read(root, output);
    if (existing !== null && revisionOf(existing) !== body.outputRevision) {
      throw conflict("The export file changed since it was written.", "file_changed");
    }
    const take = saved.document as Take;
    const aspectRatio =
      typeof body.aspectRatio === "number" && body.aspectRatio > 0 ? body.aspectRatio : 16 / 9;
    const written: [string, string][] = [];
    const warnings: string[] = [];
    if (format === "otio") {
      written.push([output, otioTimeline(take, output.replace(/\.otio$/, ""))]);
    } else if (optionalText(body.layout, "layout") === "layers") {
      const base = output.replace(/\.usda$/, "");
      const name = base.split("/").at(-1) ?? base;
      const layers = usdLayers(take, aspectRatio, `${name}.motion.usda`, `${name}.cameras.usda`);
      written.push(
        [output, layers.entry],
        [`${base}.motion.usda`, layers.motion],
        [`${base}.cameras.usda`, layers.cameras],
      );
    } else {
      written.push([output, usdSingle(take, aspectRatio)]);
    }
    if ((take.shots ?? []).length === 0) warnings.push("The take has no camera shots.");
    const events = [];
    for (const [path, code] of written) {
      const { before } = await files.write(root, path, code);
      events.push({
        type: "fragment_update",
        filePath: path,
        code,
        before: before?.toString("utf8") ?? null,
      });
    }
    const entry = written[0][1];
    return {
      output,
      outputRevision: revisionOf(entry),
      bytes: Buffer.byteLength(entry),
      files: written.map(([path]) => ({ path })),
      warnings,
      events,
    };
  });

  router.post("/control/timeline-export", async ({ json }) => {
    const body = await json();
    failNext = optionalText(body.failNext, "failNext");
  });
}
