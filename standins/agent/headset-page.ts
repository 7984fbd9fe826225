// The page a headset opens at a session link, served by a loopback listener of its own without the
// agent's token, as a device on the network has none; the link's secret is the only key. It shows
// the project's preview in the emulated Quest 3 and the desktop's last pushed state, and queues the
// panel's commands with the frame and target it last saw. Nothing here is logged: the link would be.
import { createServer, type Server } from "node:http";
import { closeServer, HttpError, listenLoopback, readBody, sendError, sendJson } from "../lib/http.ts";
import type { HeadsetSessions } from "./headset-sessions.ts";

const LINK = /^\/headset\/([0-9a-f]{32})(\/state|\/intents)?$/;
const MAX_INTENT_BYTES = 64 * 1024;

export interface HeadsetPages {
  /** The link of a session's page. */
  link(secret: string): string;
  close(): Promise<void>;
}

/** The address of the project's preview for the page's frame. */
export type PreviewAddress = (projectId: string) => Promise<string>;

export async function startHeadsetPages(
  sessions: HeadsetSessions,
  previewOf: PreviewAddress,
): Promise<HeadsetPages> {
  let port = 0;
  const server: Server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    handle().catch((error: unknown) => {
      if (error instanceof HttpError && error.status === 404 && !url.pathname.endsWith("/state")) {
        res.writeHead(404, { "content-type": "text/plain; charset=utf-8" }).end(error.message);
        return;
      }
      sendError(res, error);
    });

    async function handle() {
      if (req.headers.host !== `127.0.0.1:${port}`) throw new HttpError(421, "misdirected request");
      const match = LINK.exec(url.pathname);
      if (!match) throw new HttpError(404, "not found");
      const [, secret, part] = match;
      const session = sessions.byLink(secret);
      if (part === undefined && req.method === "GET") {
        res.writeHead(200, {
          "content-type": "text/html; charset=utf-8",
          "cache-control": "no-store",
          "referrer-policy": "no-referrer",
        });
        res.end(PAGE);
        return;
      }
      if (part === "/state" && req.method === "GET") {
        const preview = await previewOf(session.projectId);
        sendJson(res, 200, {
          state: session.state,
          expiresAt: new Date(session.expiresAt).toISOString(),
          preview,
        });
        return;
      }
      if (part === "/intents" && req.method === "POST") {
        const raw = (await readBody(req, MAX_INTENT_BYTES)).toString("utf8");
        let intent: unknown;
        try {
          intent = JSON.parse(raw);
        } catch {
          throw new HttpError(400, "the command is not valid JSON");
        }
        if (typeof intent !== "object" || intent === null || Array.isArray(intent)) {
          throw new HttpError(400, "the command must be a record");
        }
        sessions.queue(secret, intent);
        res.writeHead(204).end();
        return;
      }
      throw new HttpError(405, "method not allowed");
    }
  });
  port = await listenLoopback(server, 0);
  return {
    link: (secret) => `http://127.0.0.1:${port}/headset/${secret}`,
    close: () => closeServer(server),
  };
}

const PAGE = `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8" />
<meta name="referrer" content="no-referrer" />
<title>Headset editing</title>
<style>
  html, body { margin: 0; height: 100%; background: #020617; color: #e2e8f0; font: 13px system-ui, sans-serif; }
  main { display: grid; grid-template-columns: 1fr 300px; height: 100%; }
  iframe { width: 100%; height: 100%; border: 0; background: #000; }
  aside { padding: 8px; display: flex; flex-direction: column; gap: 6px; overflow: auto; }
  button, input { font: inherit; color: inherit; background: #1e293b; border: 1px solid #334155; border-radius: 3px; padding: 2px 6px; }
  input { width: 64px; }
  .row { display: flex; gap: 4px; align-items: center; flex-wrap: wrap; }
  #ended { color: #fbbf24; }
</style>
</head>
<body>
<main>
  <iframe id="preview" title="Project preview in the emulated Quest 3"></iframe>
  <aside aria-label="Headset panel">
    <h1 style="font-size:15px;margin:0">Headset editing</h1>
    <p id="ended" role="alert" hidden></p>
    <p role="status">Frame <output id="frame">–</output> of <output id="last">–</output></p>
    <p>Object: <output id="name">–</output></p>
    <p>Shot: <output id="shot">–</output></p>
    <p id="info"></p>
    <div class="row"><input id="seek-to" type="number" aria-label="Seek to frame" value="0" /><button data-send="seek">Seek</button></div>
    <div class="row"><button data-send="step-back">Step back</button><button data-send="step-forward">Step forward</button></div>
    <div class="row"><button data-send="previous-shot">Previous shot</button><button data-send="next-shot">Next shot</button></div>
    <div class="row"><input id="select-target" aria-label="Object to select" style="width:120px" /><button data-send="select">Select</button></div>
    <div class="row">
      <input id="x" type="number" step="0.1" aria-label="Position X" value="0" />
      <input id="y" type="number" step="0.1" aria-label="Position Y" value="0" />
      <input id="z" type="number" step="0.1" aria-label="Position Z" value="0" />
    </div>
    <div class="row"><button data-send="key">Key position</button><button data-send="pose">Pose</button></div>
    <div class="row"><button data-send="capture-shot">Capture shot</button><button data-send="camera-pose">Camera pose</button></div>
    <div class="row"><button data-send="undo">Undo</button><button data-send="save">Save</button></div>
  </aside>
</main>
<script>
(() => {
  const base = location.pathname;
  let seen = null;
  let preview = "";
  const $ = (id) => document.getElementById(id);
  const position = () => [Number($("x").value), Number($("y").value), Number($("z").value)];
  const sampleOf = (property) =>
    (seen?.samples ?? []).find((s) => s.target === seen?.info?.target && s.property === property)?.value;
  const camera = { position: [0, 1.6, 3], quaternion: [0, 0, 0, 1], fov: 60, near: 0.1, far: 100 };
  const commands = {
    seek: () => ({ action: "seek", frame: Number($("seek-to").value) }),
    "step-back": () => ({ action: "step", delta: -1 }),
    "step-forward": () => ({ action: "step", delta: 1 }),
    "previous-shot": () => ({ action: "previous-shot" }),
    "next-shot": () => ({ action: "next-shot" }),
    select: () => ({ action: "select", target: $("select-target").value }),
    key: () => ({
      action: "key",
      generation: seen?.info?.generation,
      target: seen?.info?.target,
      frame: seen?.info?.frame,
      property: "position",
      value: position(),
      interpolation: "linear",
    }),
    pose: () => ({
      action: "pose",
      generation: seen?.info?.generation,
      target: seen?.info?.target,
      frame: seen?.info?.frame,
      position: position(),
      quaternion: sampleOf("quaternion") ?? [0, 0, 0, 1],
      scale: sampleOf("scale") ?? [1, 1, 1],
    }),
    "capture-shot": () => ({ action: "capture-shot", camera }),
    "camera-pose": () => ({
      action: "camera-pose",
      id: seen?.info?.cameraEdit?.id,
      endpoint: seen?.info?.cameraEdit?.endpoint,
      position: position(),
      quaternion: [0, 0, 0, 1],
    }),
    undo: () => ({ action: "undo" }),
    save: () => ({ action: "save" }),
  };
  const end = (text) => {
    $("ended").textContent = text;
    $("ended").hidden = false;
    for (const button of document.querySelectorAll("button")) button.disabled = true;
  };
  for (const button of document.querySelectorAll("[data-send]")) {
    button.addEventListener("click", async () => {
      const intent = commands[button.dataset.send]();
      // The frame and selection this command was made against.
      intent.basis = { frame: seen?.info?.frame, target: seen?.info?.target };
      const answer = await fetch(base + "/intents", { method: "POST", body: JSON.stringify(intent) });
      if (!answer.ok) end(await answer.text());
    });
  }
  const show = (state) => {
    seen = state;
    const info = state?.info ?? {};
    $("frame").textContent = String(info.frame ?? "–");
    $("last").textContent = String(info.last ?? "–");
    $("name").textContent = info.name ?? "–";
    $("shot").textContent = info.shotName || "–";
    $("info").textContent = (info.dirty ? "Unsaved edits" : "Saved") + (info.playing ? " · playing" : "");
    if (info.target && document.activeElement !== $("x")) {
      const value = sampleOf("position");
      if (Array.isArray(value)) ["x", "y", "z"].forEach((axis, i) => ($(axis).value = String(value[i])));
    }
  };
  const poll = async () => {
    const answer = await fetch(base + "/state", { cache: "no-store" }).catch(() => null);
    if (!answer) return setTimeout(poll, 500);
    if (!answer.ok) {
      const body = await answer.json().catch(() => ({}));
      return end(body.error ?? "This headset editing session has ended.");
    }
    const body = await answer.json();
    if (body.preview && body.preview !== preview) {
      preview = body.preview;
      $("preview").src = preview;
    }
    show(body.state);
    setTimeout(poll, 100);
  };
  poll();
})();
</script>
</body>
</html>
`;
