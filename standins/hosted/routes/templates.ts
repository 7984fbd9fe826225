// The online template catalogue and the template pictures of the site.
import { handled, HttpError, type Router } from "../../lib/http.ts";
import { templatePicture } from "../catalog-fixtures.ts";
import type { WebApiContext } from "../context.ts";

export function templateRoutes(router: Router, ctx: WebApiContext): void {
  router.get("/api/templates", () => {
    if (ctx.settings.failures.templates) throw new HttpError(503, "The template catalog is resting.");
    return { templates: ctx.settings.templates };
  });
  router.get("/site/templates/:file", ({ params, res }) => {
    const picture = templatePicture(params.file);
    if (!picture) throw new HttpError(404, "No such picture.");
    res.writeHead(200, { "content-type": "image/png", "content-length": picture.length });
    res.end(picture);
    return handled;
  });
}
