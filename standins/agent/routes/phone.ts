// Glasses apps on a phone: the run's state with the phones and teams found, run and stop.
import { optionalText, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import type { PhoneRuns } from "../engine/phone.ts";

export function phoneRoutes(router: Router, ctx: AgentContext, phones: PhoneRuns): void {
  const { projects, previews } = ctx;

  router.get("/projects/:id/phone", ({ params }) => {
    projects.get(params.id);
    return phones.status(params.id);
  });

  router.post("/projects/:id/phone", async ({ params, json }) => {
    const project = projects.get(params.id);
    const body = await json();
    const dir = projects.dir(params.id);
    await phones.start(
      {
        id: project.id,
        dir,
        name: project.name,
        previewPort: async () => (await previews.start(project.id, dir)).port,
      },
      optionalText(body.phone, "phone"),
      optionalText(body.team, "team"),
    );
  });

  router.delete("/projects/:id/phone", async ({ params }) => {
    projects.get(params.id);
    await phones.stop(params.id);
  });
}
