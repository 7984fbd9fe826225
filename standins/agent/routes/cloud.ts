// Endpoints of cloud agents: a project's move up and back, its state and operations, and the
// team's shared projects; the test control path sets a cloud's state and the team's list.
import { badRequest, optionalBoolean, text, type Router } from "../../lib/http.ts";
import { CloudAgents } from "../cloud-agents.ts";
import type { AgentContext } from "../context.ts";
import type { AgentOptions } from "../options.ts";

function credentialsOf(body: Record<string, unknown>): Record<string, unknown> {
  const credentials = body.credentials;
  if (typeof credentials !== "object" || credentials === null || Array.isArray(credentials))
    throw badRequest("credentials must be a record");
  return credentials as Record<string, unknown>;
}

export function cloudRoutes(router: Router, ctx: AgentContext, options: AgentOptions): void {
  const speed = options.speed && options.speed > 0 ? options.speed : 1;
  const clouds = new CloudAgents({
    projects: ctx.projects,
    stateDir: ctx.stateDir,
    hostedUrl: options.hostedUrl,
    delay: (ms) => ms / speed,
  });

  router.get("/projects/:id/cloud", ({ params }) => clouds.info(params.id));
  router.post("/projects/:id/cloud", async ({ params, json }) => {
    const body = await json();
    const share = optionalBoolean(body.share, "share") ?? false;
    await clouds.moveUp(params.id, text(body.provider, "provider"), credentialsOf(body), share);
  });
  router.post("/projects/:id/cloud/status", async ({ params, json }) =>
    clouds.status(params.id, credentialsOf(await json())),
  );
  router.post("/projects/:id/cloud/leave", ({ params }) => clouds.leave(params.id));
  router.post("/projects/:id/cloud/share", async ({ params, json }) => {
    const body = await json();
    const share = optionalBoolean(body.share, "share");
    if (share === undefined) throw badRequest("share is required");
    await clouds.act(params.id, "share", credentialsOf(body), share);
  });
  for (const [path, action] of [
    ["update", "update"],
    ["return", "back"],
    ["pause", "pause"],
    ["resume", "resume"],
    ["restore", "restore"],
  ] as const) {
    router.post(`/projects/:id/cloud/${path}`, async ({ params, json }) =>
      clouds.act(params.id, action, credentialsOf(await json())),
    );
  }

  router.post("/cloud/team", async ({ json }) => clouds.team(credentialsOf(await json())));
  router.post("/cloud/team/:ref/join", async ({ params, json }) =>
    clouds.join(params.ref, credentialsOf(await json())),
  );

  router.post("/control/cloud", async ({ json }) => {
    const body = await json();
    if (Array.isArray(body.team)) {
      clouds.teamProjects = (body.team as Record<string, unknown>[]).map((entry) => ({
        ref: text(entry?.ref, "ref"),
        name: text(entry?.name, "name"),
        state: text(entry?.state ?? "running", "state"),
      }));
    }
    if (typeof body.projectId === "string") {
      await clouds.control(body.projectId, {
        ...(typeof body.state === "string" ? { state: body.state } : {}),
        ...(typeof body.hostVersion === "string" ? { hostVersion: body.hostVersion } : {}),
        ...(typeof body.manages === "boolean" ? { manages: body.manages } : {}),
      });
    }
  });
}
