// Endpoints of the asset library: one address for searching, details and previews, told apart by
// the body, and the import into a project. A request whose client goes away is cancelled.
import type { IncomingMessage, ServerResponse } from "node:http";
import {
  handled,
  optionalBoolean,
  optionalInteger,
  optionalText,
  text,
  type Router,
} from "../../lib/http.ts";
import type { AssetLibrary } from "../asset-library/library.ts";
import type { AgentContext } from "../context.ts";

/** An abort signal that fires when the client closes the connection before the answer. */
function clientGone(req: IncomingMessage, res: ServerResponse): AbortSignal {
  const controller = new AbortController();
  res.on("close", () => {
    if (!res.writableFinished) controller.abort();
  });
  req.on("aborted", () => controller.abort());
  return controller.signal;
}

export function assetLibraryRoutes(router: Router, ctx: AgentContext, library: AssetLibrary): void {
  router.post("/asset-library", async ({ json, req, res }) => {
    const body = await json();
    if (body.id === undefined) {
      const filters = (body.filters ?? {}) as Record<string, unknown>;
      return library.search(
        optionalText(body.query, "query") ?? "",
        optionalInteger(body.offset, "offset") ?? 0,
        optionalText(filters.provider, "filters.provider"),
        optionalText(filters.format, "filters.format"),
      );
    }
    const id = text(body.id, "id");
    if (!optionalBoolean(body.preview, "preview")) return library.detail(id);
    const { bytes } = await library.preview(id, body.variant, clientGone(req, res));
    res.writeHead(200, {
      "content-type": "model/gltf-binary",
      "content-length": bytes.length,
    });
    res.end(bytes);
    return handled;
  });

  router.post("/projects/:id/asset-library", async ({ params, json, req, res }) => {
    const body = await json();
    const signal = clientGone(req, res);
    const path = await library.import(ctx.projects.dir(params.id), text(body.id, "id"), body.variant, signal);
    return { path };
  });
}
