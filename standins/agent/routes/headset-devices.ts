// Headsets: the preview shared on the local network or opened over USB, the USB headsets found,
// and talk sessions with the agent from inside the headset.
import { optionalText, text, type Router } from "../../lib/http.ts";
import type { AgentContext } from "../context.ts";
import { isHeadsetModel } from "../headset/adb.ts";
import type { HeadsetDesk } from "../headset/desk.ts";
import { checkCredentials } from "../voice/credentials.ts";
import { HttpError } from "../../lib/http.ts";

export function headsetDeviceRoutes(
  router: Router,
  ctx: AgentContext,
  desk: HeadsetDesk,
  hostedUrl?: string,
): void {
  const { projects, previews } = ctx;
  const previewPort = async (id: string) => (await previews.start(id, projects.dir(id))).port;

  router.get("/headset/devices", async () => {
    if (!(await desk.adb.available())) return { adb: false, devices: [] };
    try {
      const rows = await desk.adb.devices();
      // A device that has not allowed debugging yet tells nothing of its model: it may be a headset.
      return { adb: true, devices: rows.filter((row) => !row.model || isHeadsetModel(row.model)) };
    } catch (error) {
      return { adb: true, devices: [], error: error instanceof Error ? error.message : String(error) };
    }
  });

  router.get("/projects/:id/headset", async ({ params }) => {
    projects.get(params.id);
    const share = await desk.lan.get(params.id);
    return share ? { lan: { urls: share.urls } } : {};
  });

  router.post("/projects/:id/headset/lan", async ({ params }) => {
    await desk.lan.share(params.id, await previewPort(params.id));
  });

  router.delete("/projects/:id/headset/lan", async ({ params }) => {
    projects.get(params.id);
    desk.talks.endProject(params.id);
    await desk.lan.stop(params.id);
  });

  router.post("/projects/:id/headset/usb", async ({ params, json }) => {
    const serial = text((await json()).serial, "serial");
    return { url: await desk.usb.open(params.id, serial, await previewPort(params.id)) };
  });

  router.delete("/projects/:id/headset/usb", async ({ params }) => {
    projects.get(params.id);
    await desk.usb.close(params.id);
  });

  // The voice credentials are checked, never kept: speech runs on the computer with them.
  router.post("/projects/:id/voice/headset", async ({ params, json }) => {
    projects.get(params.id);
    const body = await json();
    await checkCredentials(body, { elevenLabsKey: null, hostedUrl });
    optionalText(body.language, "language");
    optionalText(body.voice, "voice");
    const share = await desk.lan.get(params.id);
    if (!share) throw new HttpError(409, "Share the preview on Wi-Fi first.");
    return desk.talks.start(params.id, share);
  });

  router.put("/projects/:id/voice/headset/:session", async ({ params, json }) => {
    const say = (await json()).say ?? [];
    if (!Array.isArray(say) || !say.every((line) => typeof line === "string"))
      throw new HttpError(400, "say must be a list of texts");
    return desk.talks.exchange(params.id, params.session, say);
  });

  router.delete("/projects/:id/voice/headset/:session", ({ params }) => {
    desk.talks.end(params.id, params.session);
  });
}
