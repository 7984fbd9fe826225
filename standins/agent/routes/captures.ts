// The project's captures and its picture.
import { handled, type Router } from "../../lib/http.ts";
import { CaptureStore, pictureBytes } from "../captures.ts";
import type { AgentContext } from "../context.ts";

export function captureRoutes(
  router: Router,
  ctx: AgentContext,
  store = new CaptureStore(ctx.stateDir),
): void {
  const { projects } = ctx;
  const project = (id: string) => projects.get(id).id;

  router.get("/projects/:id/captures", async ({ params }) => ({
    captures: await store.list(project(params.id)),
  }));

  router.post("/projects/:id/captures", async ({ params, json }) => {
    const id = project(params.id);
    await store.save(id, pictureBytes((await json()).jpeg, "JPEG"));
  });

  router.get("/projects/:id/captures/:name", async ({ params, res }) => {
    const bytes = await store.image(project(params.id), params.name);
    res.writeHead(200, { "content-type": "image/jpeg", "content-length": bytes.length });
    res.end(bytes);
    return handled;
  });

  router.delete("/projects/:id/captures/:name", async ({ params }) => {
    await store.remove(project(params.id), params.name);
  });

  router.get("/projects/:id/cover", async ({ params, res }) => {
    const bytes = await store.picture(project(params.id));
    res.writeHead(200, { "content-type": "image/png", "content-length": bytes.length });
    res.end(bytes);
    return handled;
  });

  router.post("/projects/:id/cover", async ({ params, json }) => {
    const id = project(params.id);
    await store.setPicture(id, pictureBytes((await json()).png, "PNG"));
  });
}
