// The online template catalogue.
import type { Router } from "../../lib/http.ts";
import type { WebApiContext } from "../context.ts";

export function templateRoutes(router: Router, ctx: WebApiContext): void {
  router.get("/api/templates", () => ({ templates: ctx.settings.templates }));
}
