// Endpoints of engines, providers and models, the shared setup record and the hosted sign-in's loopback end.
import { join } from "node:path";
import { badRequest, optionalText, text, type Router } from "../../lib/http.ts";
import { readJsonFile, writeJsonFile } from "../../lib/files.ts";
import { providerModels, systemOneVerdict } from "../providers.ts";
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

  router.post("/account/signin/start", () => ctx.hostedSignIn.start());
  router.get("/account/signin/result", () => ctx.hostedSignIn.status());
  router.post("/account/signin/cancel", () => ctx.hostedSignIn.cancel());
}
