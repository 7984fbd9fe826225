// Test controls of the stand-in, behind the same token as every other endpoint: engine failures and
// warnings, a missing Codex CLI, the hosted agent's availability and the model lists asked for.
import { badRequest, optionalBoolean, optionalInteger, type Router } from "../../lib/http.ts";
import { routerList } from "../providers.ts";
import type { AgentContext } from "../context.ts";

export function controlRoutes(router: Router, ctx: AgentContext): void {
  router.post("/control/settings", async ({ json }) => {
    const body = await json();
    if (typeof body !== "object" || body === null) throw badRequest("settings must be a record");
    const warning = body.warning as { engine?: unknown; message?: unknown } | undefined;
    if (
      warning !== undefined &&
      (typeof warning.engine !== "string" ||
        (warning.message !== null && typeof warning.message !== "string"))
    )
      throw badRequest("warning must name an engine and a message or null");
    ctx.engines.configure({
      installFails: optionalBoolean(body.installFails, "installFails"),
      updateFails: optionalBoolean(body.updateFails, "updateFails"),
      codexMissing: optionalBoolean(body.codexMissing, "codexMissing"),
      warning: warning as { engine: string; message: string | null } | undefined,
    });
    const routerModels = optionalInteger(body.routerModels, "routerModels");
    if (routerModels !== undefined) {
      if (routerModels < 1 || routerModels > 20_000) throw badRequest("routerModels must be from 1 to 20000");
      ctx.routerModels = routerList(routerModels);
    }
    const available = optionalBoolean(body.hostedAgentAvailable, "hostedAgentAvailable");
    if (available !== undefined) ctx.hostedAgent.available = available;
  });
  router.get("/control/model-asks", () => ctx.modelAsks);
}
