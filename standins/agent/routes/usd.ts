// Endpoints of USD scenes, answered by the USD runtime: its status, a scene's files, its views
// and the workspace's writes. A successful write is announced as a change of its output.
import { badRequest, HttpError, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import type { UsdRuntime } from "../usd-runtime.ts";

function readQuery(text: string | null): unknown {
  if (text === null) return {};
  try {
    return JSON.parse(text);
  } catch {
    throw badRequest("The query is not JSON.");
  }
}

export function usdRoutes(router: Router, ctx: AgentContext, runtime: UsdRuntime): void {
  const { projects } = ctx;
  const path = (query: URLSearchParams) => query.get("path") ?? "";

  router.get("/usd/status", () => runtime.status());

  router.get("/projects/:id/usd/files", ({ params, query }) =>
    runtime.request("files", { root: projects.dir(params.id), path: path(query) }),
  );

  router.get("/projects/:id/usd", ({ params, query }) =>
    runtime.request("read", {
      root: projects.dir(params.id),
      path: path(query),
      query: readQuery(query.get("query")),
    }),
  );

  router.get("/projects/:id/usd/preview", () => {
    throw new HttpError(501, "The animated scene preview is not available yet.");
  });

  router.post("/projects/:id/usd", async ({ params, json }) =>
    runtime.request("write", { root: projects.dir(params.id), request: await json() }),
  );
}
