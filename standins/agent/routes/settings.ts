// Endpoints of engines, providers and models, the shared setup record, usage and the hosted sign-in's loopback end.
import { join } from "node:path";
import { badRequest, optionalText, text, type Router } from "../../lib/http.ts";
import { readJsonFile, writeJsonFile } from "../../lib/files.ts";
import { providerModels, systemOneVerdict } from "../providers.ts";
import { usageOf } from "../runs/telemetry.ts";
import type { AgentContext } from "../context.ts";

export function settingsRoutes(router: Router, ctx: AgentContext): void {
  const { engines, providers } = ctx;
  const setupFile = join(ctx.stateDir, "setup.json");

  router.get("/engines", () => engines.list());
  router.post("/engines/:engine/login", ({ params }) => engines.login(params.engine));
  router.post("/engines/:engine/login/code", async ({ params, json }) =>
    engines.code(params.engine, text((await json()).code, "code")),
  );
  router.post("/engines/:engine/cancel", ({ params }) => engines.cancel(params.engine));
  router.post("/engines/:engine/logout", ({ params }) => engines.logout(params.engine));
  router.post("/engines/:engine/install", ({ params }) => engines.install(params.engine));
  router.post("/engines/:engine/update", ({ params }) => engines.update(params.engine));
  router.get("/claude-subscription/status", () => engines.claudeSubscription());

  // The hosted agent's own route comes first: it is not a provider's model list.
  router.get("/models/quillmoor", () => ctx.hostedAgent.answer());
  router.get("/models/:provider", ({ params, query }) => {
    const refresh = query.get("refresh") === "1";
    const node = query.get("node");
    const models =
      params.provider === "openrouter" && ctx.routerModels
        ? ctx.routerModels
        : providerModels(params.provider, node);
    ctx.modelAsks.push({ provider: params.provider, refresh, node });
    return { models, refreshed: refresh };
  });

  router.get("/auth/:provider", ({ params }) => providers.status(params.provider));
  router.post("/auth/:provider/login", async ({ params, json }) => {
    const method = optionalText((await json()).method, "method") ?? "browser";
    if (method !== "browser" && method !== "device_code")
      throw badRequest("method must be browser or device_code");
    providers.login(params.provider, method);
  });
  router.post("/auth/:provider/code", async ({ params, json }) =>
    providers.code(params.provider, text((await json()).code, "code")),
  );
  router.post("/auth/:provider/cancel", ({ params }) => providers.cancel(params.provider));
  router.post("/auth/:provider/logout", ({ params }) => providers.logout(params.provider));

  router.post("/system-one/test", async ({ json }) => systemOneVerdict(await json()));

  // No stored record answers 204.
  router.get("/setup", () => readJsonFile(setupFile));
  router.put("/setup", async ({ json }) => {
    const record = await json();
    if (typeof record !== "object" || record === null || Array.isArray(record))
      throw badRequest("setup must be a record");
    if (typeof record.engine !== "string") throw badRequest("engine must be a text");
    await writeJsonFile(setupFile, record);
  });

  router.get("/usage", ({ query }) => {
    const projectId = query.get("projectId") ?? undefined;
    const runs = ctx.runs
      .all()
      .filter((run) => projectId === undefined || run.record.projectId === projectId);
    const rows = runs
      .map((run) => ({ run: run.record, usage: usageOf(run.events) }))
      .filter(({ usage }) => usage.input + usage.output > 0)
      .map(({ run, usage }) => ({
        runId: run.id,
        projectId: run.projectId,
        at: run.createdAt,
        model: run.model,
        engine: run.engine,
        costUsd: usage.costUsd,
        inputTokens: usage.input,
        outputTokens: usage.output,
        cacheReadTokens: usage.cacheRead,
        cacheWriteTokens: usage.cacheWrite,
      }));
    const byModel = new Map<string, { model: string; costUsd: number; runs: number }>();
    let input = 0;
    let cacheRead = 0;
    for (const row of rows) {
      const entry = byModel.get(row.model) ?? { model: row.model, costUsd: 0, runs: 0 };
      entry.costUsd = Number((entry.costUsd + row.costUsd).toFixed(6));
      entry.runs += 1;
      byModel.set(row.model, entry);
      input += row.inputTokens;
      cacheRead += row.cacheReadTokens;
    }
    const crypto = runs.flatMap((run) =>
      run.events
        .filter((envelope) => envelope.event.type === "payment" && envelope.event.outcome === "paid")
        .map((envelope) => ({
          kind: "purchase",
          asset: "USDC",
          amount: envelope.event.usd,
          at: envelope.ts,
          projectId: run.record.projectId,
          provider: envelope.event.host,
        })),
    );
    return {
      total: {
        costUsd: Number(rows.reduce((sum, row) => sum + row.costUsd, 0).toFixed(6)),
        inputTokens: input,
        outputTokens: rows.reduce((sum, row) => sum + row.outputTokens, 0),
      },
      runs: rows,
      byModel: [...byModel.values()],
      cacheHitRate: input > 0 ? Number((cacheRead / input).toFixed(3)) : 0,
      crypto,
    };
  });

  router.post("/account/signin/start", () => ctx.hostedSignIn.start());
  router.get("/account/signin/result", () => ctx.hostedSignIn.status());
  router.post("/account/signin/cancel", () => ctx.hostedSignIn.cancel());
}
