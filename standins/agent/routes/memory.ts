// Endpoints of the agent's memory. Runs raise the use counts of the items they are given, and a run
// whose prompt holds `[remember]` saves what it learned in the project's memory.
import { join } from "node:path";
import type { Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import { MemoryStore } from "../memory.ts";
import type { AgentOptions } from "../options.ts";

const REMEMBER = /\[remember\]/i;

export function memoryRoutes(router: Router, ctx: AgentContext, options: AgentOptions): void {
  const memory = new MemoryStore(options.homeDir ?? join(ctx.stateDir, "home"), (id) => ctx.projects.dir(id));
  const projectOf = (query: URLSearchParams) => query.get("projectId") ?? undefined;

  ctx.runStartHooks.push(async (runId, body, projectId) => {
    await memory.recall(projectId);
    const prompt = typeof body.prompt === "string" ? body.prompt : "";
    if (!REMEMBER.test(prompt)) return;
    const learned = prompt.replace(REMEMBER, "").trim() || "What this run learned";
    const item = {
      scope: "project",
      kind: "lesson",
      title: Array.from(learned).slice(0, 60).join(""),
      body: learned,
    };
    await memory.add(item, projectId, "agent", `run ${runId}`);
  });

  router.get("/memory", ({ query }) => memory.list(projectOf(query)));
  router.post("/memory", async ({ query, json }) => {
    await memory.add(await json(), projectOf(query));
  });
  router.post("/memory/consolidate", ({ query }) => memory.consolidate(projectOf(query)));
  router.delete("/memory/:scope/:id", ({ params, query }) =>
    memory.forget(params.scope, params.id, projectOf(query)),
  );
  router.patch("/memory/:scope/:id", async ({ params, query, json }) =>
    memory.update(params.scope, params.id, await json(), projectOf(query)),
  );
}
