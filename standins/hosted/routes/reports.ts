// The receiving end of run summaries, ratings, feedback and error reports: kept in the inbox.
import { badRequest, HttpError, optionalText, type Router } from "../../lib/http.ts";
import type { WebApiContext } from "../context.ts";

export function reportRoutes(router: Router, ctx: WebApiContext): void {
  const { inbox } = ctx;

  router.post("/api/telemetry", async (request) => {
    ctx.user(request);
    await ctx.settings.scripted.apply("telemetry");
    const summary = await request.json();
    if (typeof summary.runId !== "string" || typeof summary.engine !== "string")
      throw badRequest("runId and engine are required");
    inbox.telemetry.push(summary);
  });

  router.post("/api/feedback", async (request) => {
    ctx.user(request);
    await ctx.settings.scripted.apply("feedback");
    const payload = await request.json();
    if (!["up", "down", "none"].includes(payload.rating as string))
      throw new HttpError(422, "rating is invalid");
    inbox.feedback.push(payload);
  });

  router.post("/api/feedback/app", async (request) => {
    const body = await request.json();
    if (!optionalText(body.message, "message")?.trim()) throw badRequest("Write a message first.");
    inbox.appFeedback.push({ ...body, userId: ctx.optionalUser(request)?.id ?? null });
  });

  router.post("/api/errors", async ({ json }) => {
    await ctx.settings.scripted.apply("errors");
    const { reports } = await json();
    if (!Array.isArray(reports) || reports.length > 10)
      throw badRequest("reports must be a list of at most ten");
    inbox.errors.push(...(reports as Record<string, unknown>[]));
  });
}
