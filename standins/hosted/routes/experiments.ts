// Experiment assignments: a user keeps the same arm per engine.
import { createHmac } from "node:crypto";
import { badRequest, type Router } from "../../lib/http.ts";
import type { WebApiContext } from "../context.ts";

export function experimentRoutes(router: Router, ctx: WebApiContext): void {
  router.get("/api/experiments/assignment", async (request) => {
    const { id } = ctx.user(request);
    await ctx.settings.scripted.apply("assignment");
    const engine = request.query.get("engine");
    if (!engine) throw badRequest("engine is required");
    const arm =
      createHmac("sha256", ctx.signingKey).update(`${id}:${engine}`).digest()[0] % 2 === 0
        ? "control"
        : "concise";
    return { experiment: "prompt-style", arm, ...(arm === "concise" ? { variant: "concise" } : {}) };
  });
}
