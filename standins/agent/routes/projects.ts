// Endpoints of the agent's state, projects, files, history, worlds and GitHub.
import { pipeline } from "node:stream/promises";
import {
  badRequest,
  boolean,
  handled,
  notFound,
  optionalBoolean,
  optionalText,
  text,
  type Router,
} from "../../lib/http.ts";
import { mediaType } from "../assets.ts";
import { requireToken } from "../github.ts";
import type { AgentContext } from "../context.ts";

export function projectRoutes(router: Router, ctx: AgentContext): void {
  const { projects, files } = ctx;

  router.get("/health", () => ({ ok: true, projects: projects.list().length }));

  router.put("/telemetry", async ({ json }) => {
    ctx.telemetryOn = boolean((await json()).on, "on");
  });

  router.post("/errors/take", () => ({ reports: ctx.errorReports.splice(0) }));

  router.get("/projects", () => projects.list());

  router.post("/projects", async ({ json }) => {
    const body = await json();
    const name = optionalText(body.name, "name") ?? "";
    const template = optionalText(body.template, "template") ?? "blank";
    return projects.create(name, template);
  });

  router.get("/projects/:id", ({ params }) => projects.get(params.id));

  router.delete("/projects/:id", async ({ params }) => {
    projects.get(params.id);
    for (const run of ctx.runService.list(params.id, true)) {
      await ctx.runService.cancel(run.id);
      await ctx.runs.remove(run.id);
    }
    for (const arm of ctx.arms.forProject(params.id)) await ctx.arms.remove(arm);
    await ctx.previews.stop(params.id);
    await projects.remove(params.id);
  });

  router.post("/projects/:id/install", ({ params }) => projects.reinstall(params.id));

  router.get("/projects/:id/files", ({ params }) => files.list(projects.dir(params.id)));

  router.get("/projects/:id/file", async ({ params, query }) => {
    const path = query.get("path") ?? "";
    return { path, content: await files.readText(projects.dir(params.id), path) };
  });

  router.put("/projects/:id/file", async ({ params, json }) => {
    const body = await json();
    await files.write(projects.dir(params.id), text(body.path, "path"), text(body.content, "content"));
  });

  router.patch("/projects/:id/file", async ({ params, json }) => {
    const body = await json<{ path?: unknown; content?: unknown; expected?: { content?: unknown } }>();
    const expected = text(body.expected?.content, "expected.content");
    await files.write(
      projects.dir(params.id),
      text(body.path, "path"),
      text(body.content, "content"),
      expected,
    );
  });

  router.get("/projects/:id/raw", async ({ params, query, res }) => {
    const path = query.get("path") ?? "";
    // Streamed: a large model's first bytes go out before the rest is read.
    const file = await files.open(projects.dir(params.id), path);
    if (file === null) throw notFound(`file not found: ${path}`);
    res.writeHead(200, { "content-type": mediaType(path), "content-length": file.size });
    if (file.size === 0) {
      await file.handle.close();
      res.end();
    } else await pipeline(file.handle.createReadStream({ end: file.size - 1 }), res);
    return handled;
  });

  router.get("/projects/:id/worlds", ({ params }) => ctx.worlds.list(projects.dir(params.id)));

  router.post("/projects/:id/worlds", async ({ params, json }) => {
    const body = await json();
    await ctx.worlds.add(
      projects.dir(params.id),
      text(body.file, "file"),
      optionalBoolean(body.yUp, "yUp") ?? false,
    );
  });

  router.delete("/projects/:id/worlds/:name", ({ params }) =>
    ctx.worlds.remove(projects.dir(params.id), params.name),
  );

  router.post("/github/signin", () => ctx.github.start());
  router.get("/github/signin/:signinId", ({ params }) => ctx.github.poll(params.signinId));
  router.post("/github/whoami", async ({ json }) => ctx.github.whoami(requireToken((await json()).token)));

  router.post("/projects/:id/github", async ({ params, json }) => {
    projects.get(params.id);
    const body = await json();
    await ctx.github.link(
      params.id,
      requireToken(body.token),
      text(body.name, "name"),
      optionalBoolean(body.private, "private") ?? true,
    );
  });

  router.post("/projects/:id/github/push", async ({ params, json }) => {
    if (!projects.get(params.id).github) throw badRequest("this project has no repository link");
    return ctx.github.push(params.id, requireToken((await json()).token));
  });

  router.delete("/projects/:id/github", async ({ params }) => {
    await projects.update(params.id, (project) => delete project.github);
  });
}
