// Endpoints of USD scenes, answered by the USD runtime: its status, a scene's files, its views,
// the animated preview's GLB and the workspace's writes. A successful write is announced as a
// change of its output.
import { badRequest, handled, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import { USD_REPORT_HEADER, usdReportHeader } from "../usd-report-header.ts";
import type { UsdRuntime } from "../usd-runtime.ts";

interface PreviewAnswer {
  glb: string;
  warnings?: unknown;
  unsupported?: unknown;
}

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
    runtime.request("files", {
      root: projects.dir(params.id),
      path: path(query),
    }),
  );

  router.get("/projects/:id/usd", ({ params, query }) =>
    runtime.request("read", {
      root: projects.dir(params.id),
      path: path(query),
      query: readQuery(query.get("query")),
    }),
  );

  // The scene as one GLB for the animated preview, with the conversion notes in a header.
  router.get("/projects/:id/usd/preview", async ({ params, query, res }) => {
    const answer = (await runtime.request("preview", {
      root: projects.dir(params.id),
      path: path(query),
      revision: query.get("revision") ?? undefined,
    })) as PreviewAnswer;
    const bytes = Buffer.from(answer.glb, "base64");
    res.writeHead(200, {
      "content-type": "model/gltf-binary",
      "content-length": bytes.length,
      [USD_REPORT_HEADER]: usdReportHeader(answer.warnings, answer.unsupported),
    });
    res.end(bytes);
    return handled;
  });

  router.post("/projects/:id/usd", async ({ params, json }) =>
    runtime.request("write", {
      root: projects.dir(params.id),
      request: await json(),
    }),
  );
}
