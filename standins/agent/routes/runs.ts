// Endpoints of runs, their event streams and comparison arms.
import {
  badRequest,
  boolean,
  handled,
  notFound,
  optionalBoolean,
  optionalInteger,
  optionalText,
  text,
  type Router,
} from "../../lib/http.ts";
import { streamRun } from "../runs/event-stream.ts";
import { SMOKE_PNG } from "../runs/smoke-image.ts";
import { runTelemetry } from "../runs/telemetry.ts";
import { acceptBaseline } from "../runs/xr-check.ts";
import type { AgentContext } from "../context.ts";

const RATINGS = new Set(["up", "down", "none"]);
const MAX_COMMENT = 2000;

export function runRoutes(router: Router, ctx: AgentContext): void {
  const { runs, runService, projects, engines } = ctx;

  /** Engine, model and thinking level of a run request, checked. */
  function runSettings(body: Record<string, unknown>) {
    const engine = optionalText(body.engine, "engine") ?? "pi";
    if (!engines.usable(engine))
      throw badRequest(`${engines.label(engine)} is not ready: install it and sign in first`);
    const provider = body.provider as { modelId?: unknown } | undefined;
    const model =
      typeof provider?.modelId === "string" && provider.modelId
        ? provider.modelId
        : engines.defaultModel(engine);
    return { engine, model, thinking: optionalText(body.thinking, "thinking") };
  }

  router.post("/runs", async ({ json }) => {
    const body = await json();
    ctx.runBodies.push({ path: "/runs", body });
    const prompt = text(body.prompt, "prompt").trim();
    if (!prompt) throw badRequest("prompt is required");
    const projectId = text(body.projectId, "projectId");
    projects.get(projectId);
    const github = body.github as { token?: unknown } | undefined;
    const githubToken = typeof github?.token === "string" && github.token ? github.token : undefined;
    const run = await runService.start({ prompt, projectId, ...runSettings(body), githubToken });
    for (const hook of ctx.runStartHooks) await hook(run.id, body, projectId);
    return { runId: run.id };
  });

  router.get("/runs", ({ query }) =>
    runService.list(query.get("projectId") ?? undefined, query.get("arms") === "1"),
  );

  router.get("/runs/:run", ({ params }) => {
    const { record, events } = runs.get(params.run);
    return {
      id: record.id,
      projectId: record.projectId,
      prompt: record.prompt,
      createdAt: record.createdAt,
      engine: record.engine,
      model: record.model,
      state: record.state,
      events,
    };
  });

  router.get("/runs/:run/events", ({ params, query, res }) => {
    const run = runs.get(params.run);
    const sinceText = query.get("since") ?? "-1";
    if (!/^-?\d{1,15}$/.test(sinceText)) throw badRequest("since must be a whole number");
    const since = Number(sinceText);
    streamRun(run, since, res, ctx.streams);
    return handled;
  });

  router.post("/runs/:run/approve", async ({ params, json, res }) => {
    const body = await json();
    const outcome = runService.approve(
      params.run,
      text(body.toolCallId, "toolCallId"),
      boolean(body.approved, "approved"),
      res,
    );
    return outcome === "held" ? handled : undefined;
  });

  // For suites: the approval answers a run holds unanswered.
  router.get("/control/runs/:run", ({ params }) => ({
    heldAnswers: runService.heldAnswerCount(params.run),
  }));

  router.post("/runs/:run/steer", async ({ params, json }) => {
    const words = text((await json()).text, "text").trim();
    if (!words) throw badRequest("text is required");
    runService.steer(params.run, words);
  });

  router.post("/runs/:run/resume", async ({ params, json }) => {
    // Nothing in the run options changes a scripted run; tests read them.
    ctx.runBodies.push({ path: `/runs/${params.run}/resume`, body: await json() });
    runService.resume(params.run);
  });

  router.post("/runs/:run/cancel", ({ params }) => runService.cancel(params.run));

  router.post("/runs/:run/revert", async ({ params, json }) => {
    const body = await json();
    return runService.revert(
      params.run,
      optionalInteger(body.afterSeq, "afterSeq"),
      optionalBoolean(body.force, "force") ?? false,
    );
  });

  router.post("/runs/:run/feedback", async ({ params, json }) => {
    const run = runs.get(params.run);
    const body = await json();
    const targetSeq = optionalInteger(body.targetSeq, "targetSeq");
    const target = run.events.find((envelope) => envelope.seq === targetSeq);
    if (!target) throw badRequest("targetSeq names no event of this run");
    const rating = text(body.rating, "rating");
    if (!RATINGS.has(rating)) throw badRequest("rating must be up, down or none");
    const reasons = body.reasons === undefined ? undefined : body.reasons;
    if (
      reasons !== undefined &&
      !(Array.isArray(reasons) && reasons.every((item) => typeof item === "string"))
    ) {
      throw badRequest("reasons must be a list of texts");
    }
    const comment = optionalText(body.comment, "comment");
    if (comment !== undefined && comment.length > MAX_COMMENT) throw badRequest("comment is too long");
    const shared = optionalBoolean(body.shared, "shared") ?? false;
    const event = run.append({
      type: "feedback",
      targetSeq: target.seq,
      rating,
      ...(reasons ? { reasons } : {}),
      ...(comment !== undefined ? { comment } : {}),
    });
    const payload = {
      runId: run.id,
      targetSeq: target.seq,
      rating,
      engine: run.record.engine,
      model: run.record.model,
      ...(reasons ? { reasons } : {}),
      ...(comment ? { comment } : {}),
      ...(shared ? { prompt: run.record.prompt, response: target.event.text ?? null } : {}),
    };
    return { event, payload };
  });

  router.get("/runs/:run/telemetry", ({ params }) => {
    const run = runs.get(params.run);
    const template =
      projects.list().find((project) => project.id === run.record.projectId)?.template ?? "unknown";
    return runTelemetry(run.record, run.events, template);
  });

  router.get("/runs/:run/smoke/:attempt", ({ params, res }) => {
    const attempt = verificationAttempt(ctx, params.run, params.attempt);
    if (attempt.screenshot !== true) throw notFound("no smoke-check image for this attempt");
    res.writeHead(200, { "content-type": "image/png", "content-length": SMOKE_PNG.length });
    res.end(SMOKE_PNG);
    return handled;
  });

  router.post("/runs/:run/xr/:attempt/accept", async ({ params }) => {
    const attempt = verificationAttempt(ctx, params.run, params.attempt);
    if (attempt.baseline !== true || !Array.isArray(attempt.fixtures)) return { updated: [] };
    const dir = runService.workspaceOf(runs.get(params.run).record);
    return { updated: await acceptBaseline(ctx.files, dir, attempt.fixtures) };
  });

  router.post("/projects/:id/fanout", async ({ params, json }) => {
    const projectDir = projects.dir(params.id);
    const body = await json();
    const prompt = text(body.prompt, "prompt").trim();
    if (!prompt) throw badRequest("prompt is required");
    if (!Array.isArray(body.arms) || body.arms.length === 0)
      throw badRequest("arms must list at least one arm");
    const results = [];
    for (const item of body.arms as Record<string, unknown>[]) {
      const label = text(item?.label, "label");
      try {
        const settings = runSettings(item);
        const arm = await ctx.arms.create(params.id, projectDir, label, settings.engine);
        const run = await runService.start({ prompt, projectId: params.id, ...settings, armId: arm.id });
        await ctx.arms.attachRun(arm, run.id);
        results.push({ label, runId: run.id });
      } catch (error) {
        results.push({ label, error: error instanceof Error ? error.message : String(error) });
      }
    }
    return { arms: results };
  });

  router.get("/projects/:id/arms", ({ params }) => {
    projects.get(params.id);
    return ctx.arms.forProject(params.id).map((arm) => ctx.arms.describe(arm, runs));
  });

  router.post("/projects/:id/arms/:arm/adopt", async ({ params }) => {
    const arm = ctx.arms.get(params.id, params.arm);
    return { adopted: await ctx.arms.adopt(arm, runs, ctx.files, projects.dir(params.id)) };
  });

  router.delete("/projects/:id/arms/:arm", async ({ params }) => {
    const arm = ctx.arms.get(params.id, params.arm);
    if (arm.runId) await runService.cancel(arm.runId);
    await ctx.arms.remove(arm);
  });
}

function verificationAttempt(ctx: AgentContext, runId: string, attemptText: string): Record<string, unknown> {
  const run = ctx.runs.get(runId);
  const attempt = Number(attemptText);
  const found = run.events.find(
    (envelope) => envelope.event.type === "verification" && envelope.event.attempt === attempt,
  );
  if (!found) throw notFound(`no check attempt ${attemptText}`);
  return found.event;
}
