// The key the hosted agent accepts from the user's own agent: one per user, made on first ask.
import { randomBytes } from "node:crypto";
import { HttpError, type Router } from "../../lib/http.ts";
import type { WebApiContext } from "../context.ts";

export function agentKeyRoutes(router: Router, ctx: WebApiContext): void {
  router.post("/api/agent/v1/key", (request) => {
    const { id } = ctx.user(request);
    const failure = ctx.settings.failures.agentKey;
    if (failure) throw new HttpError(failure.status, failure.message);
    if (!ctx.agentKeys.has(id)) ctx.agentKeys.set(id, `qk_${randomBytes(16).toString("hex")}`);
    return { key: ctx.agentKeys.get(id) };
  });
}
