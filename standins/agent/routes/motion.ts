// Motion takes: reading and saving a take, its saved-edit history, giving a scene element its
// animation identity, and the test setting that makes the next save superseded.
import {
  badRequest,
  conflict,
  handled,
  optionalBoolean,
  sendJsonText,
  text,
  type Router,
} from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import { elementSignature, openingTagAt, sourceStart } from "../element-signature.ts";
import { newMotionId, TakeStore } from "../takes.ts";

/** The revision a save is based on: absent for a take that was never saved. */
function baseRevision(value: unknown): string | undefined {
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "string") throw badRequest("revision must be a text");
  return value;
}

export function motionRoutes(router: Router, ctx: AgentContext): void {
  const { projects, files } = ctx;
  const takes = new TakeStore(files);

  router.get("/projects/:id/authoring/motion", async ({ params, query, res }) => {
    sendJsonText(res, 200, await takes.readJson(projects.dir(params.id), text(query.get("path"), "path")));
    return handled;
  });

  router.post("/projects/:id/authoring/operations", async ({ params, json, res }) => {
    const body = await json();
    if (body.version !== 1) throw badRequest("version must be 1");
    if (typeof body.document !== "object" || body.document === null)
      throw badRequest("document must be a record");
    const answer = await takes.saveJson(projects.dir(params.id), {
      actor: text(body.actor, "actor"),
      requestId: text(body.requestId, "requestId"),
      path: text(body.path, "path"),
      revision: baseRevision(body.revision),
      document: body.document,
    });
    sendJsonText(res, 200, answer);
    return handled;
  });

  router.get("/projects/:id/authoring/history", ({ params, query }) => ({
    entries: takes.entries(projects.dir(params.id), text(query.get("path"), "path")),
  }));

  router.post("/projects/:id/authoring/bind", async ({ params, json }) => {
    const body = await json();
    const source = text(body.source, "source");
    const signature = text(body.signature, "signature");
    const start = sourceStart(source);
    if (start === null) throw badRequest("source must be a source location");
    const root = projects.dir(params.id);
    const code = await files.readText(root, start.file);
    const tag = openingTagAt(code, start.line, start.col);
    if (tag === null || elementSignature(tag.text) !== signature) {
      throw conflict(
        "The element changed since it was picked. Pick it again in the preview.",
        "element_changed",
      );
    }
    const id = newMotionId();
    const next = `${code.slice(0, tag.nameEnd)} motionId="${id}"${code.slice(tag.nameEnd)}`;
    await files.write(root, start.file, next, code);
    return {
      id,
      event: {
        type: "fragment_update",
        filePath: start.file,
        code: next,
        before: code,
      },
    };
  });

  router.post("/control/motion", async ({ json }) => {
    const body = await json();
    const supersede = optionalBoolean(body.supersedeNextSave, "supersedeNextSave");
    if (supersede !== undefined) takes.supersedeNextSave = supersede;
  });
}
