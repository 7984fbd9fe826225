// Endpoints of a project's versions: the list, what one changed, and restoring one.
import { badRequest, conflict, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import { projectGit } from "../git.ts";
import { isTerminal } from "../runs/records.ts";

/** Whether a run (not an arm's) is working in the project's own folder. */
export function projectRunWorking(ctx: AgentContext, projectId: string): boolean {
  return ctx.runs
    .all()
    .some(({ record }) => record.projectId === projectId && !record.armId && !isTerminal(record.state));
}

export function historyRoutes(router: Router, ctx: AgentContext): void {
  const { projects } = ctx;

  router.get("/projects/:id/history", async ({ params, query }) => {
    const limit = Number(query.get("limit") ?? 50);
    if (!Number.isInteger(limit) || limit < 1 || limit > 1000)
      throw badRequest("limit must be between 1 and 1000");
    return projectGit.history(projects.dir(params.id), limit);
  });

  router.get("/projects/:id/history/:sha", ({ params }) =>
    projectGit.changes(projects.dir(params.id), params.sha),
  );

  router.post("/projects/:id/history/:sha/restore", async ({ params }) => {
    const dir = projects.dir(params.id);
    // A restore under a working run would mix its writes with the version's files.
    if (projectRunWorking(ctx, params.id))
      throw conflict("A run is working on this project: wait for it to finish.");
    return { changed: await projectGit.restore(dir, params.sha) };
  });
}
