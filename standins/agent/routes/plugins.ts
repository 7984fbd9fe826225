// Endpoints of plug-ins: the installed list, adding, settings, removal and the connection test.
import { join } from "node:path";
import type { Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import type { AgentOptions } from "../options.ts";
import { PluginStore } from "../plugins.ts";

export async function pluginRoutes(router: Router, ctx: AgentContext, options: AgentOptions): Promise<void> {
  const plugins = new PluginStore(join(ctx.stateDir, "plugins.json"), options.pluginCa);
  await plugins.load();
  ctx.runStartHooks.push((runId, body) => plugins.recordRun(runId, body.plugins));
  ctx.pluginRuns = plugins.runSecrets;

  router.get("/plugins", () => plugins.list());
  router.post("/plugins", async ({ json }) => plugins.add(await json()));
  router.put("/plugins/:name", async ({ params, json }) => plugins.configure(params.name, await json()));
  router.delete("/plugins/:name", ({ params }) => plugins.remove(params.name));
  router.post("/plugins/:name/test", async ({ params, json }) =>
    plugins.test(params.name, (await json()).secrets),
  );
}
