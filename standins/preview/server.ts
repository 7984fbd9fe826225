// One project's preview on the loopback address: a page that runs the project's preview tools over
// a scene read from its JSX, and the project's own files. The Host is checked (DNS rebinding) and
// nothing is shared with other origins: no CORS headers at all.
import { readFileSync } from "node:fs";
import { readFile, stat } from "node:fs/promises";
import { createServer, type ServerResponse } from "node:http";
import { createRequire } from "node:module";
import { dirname, extname, join } from "node:path";
import { closeServer, HttpError, listenLoopback, sendError, sendJson } from "../lib/http.ts";
import { resolveInProject } from "../agent/paths.ts";
import { sceneFromJsx } from "./scene.ts";
import { motionSceneTargets, objectTransform } from "./motion-scene.ts";
import { nextSceneVersion, readUi, sceneVersion, UI_SCRIPT } from "./ui-files.ts";

export interface PreviewServer {
  port: number;
  /** The address the workspace's frame loads. */
  url: string;
  close(): Promise<void>;
}

const SCENE_FILE = "App.jsx";
const SESSION_MODULE = new URL("./xr-session.js", import.meta.url);
const MOTION_RENDER = new URL("./motion-render.js", import.meta.url);
const MOTION_SCRIPTS = new Map(
  ["motion-edit.js", "motion-view.js", "scene-render.js"].map((name) => [
    `/__quillmoor/${name}`,
    new URL(`./${name}`, import.meta.url),
  ]),
);

// The scene is drawn with the three.js build the page itself depends on, as a project's own
// development server would serve its three dependency. Its folder name carries the version, so a
// browser may keep the files for good.
const THREE = (() => {
  try {
    const build = dirname(createRequire(new URL("../../app/package.json", import.meta.url)).resolve("three"));
    const { version } = JSON.parse(readFileSync(join(build, "../package.json"), "utf8")) as {
      version: string;
    };
    return { build, path: `/__quillmoor/three-${version}/` };
  } catch {
    // Without it the page still loads; the scene then says it cannot be drawn.
    return { build: undefined, path: "/__quillmoor/three-missing/" };
  }
})();
const THREE_FILES = new Set(["three.module.js", "three.core.js"]);

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".jsx": "text/javascript; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".svg": "image/svg+xml",
  ".glb": "model/gltf-binary",
};

const PAGE = `<!doctype html>
<html>
  <head>
    <meta charset="utf-8" />
    <title>preview</title>
    <script type="importmap">${JSON.stringify({ imports: { three: `${THREE.path}three.module.js` } })}</script>
    <style>
      html, body { margin: 0; height: 100%; background: #000; color: #cbd5e1; font: 12px system-ui, sans-serif; overflow: hidden; }
      #scene { display: block; cursor: pointer; }
      #xr-status { position: fixed; left: 0; right: 0; bottom: 0; display: flex; gap: 6px; align-items: center; padding: 4px 6px; background: #0b1118; }
      #xr-status button { font: inherit; color: inherit; background: #1e293b; border: 1px solid #334155; border-radius: 3px; padding: 1px 6px; }
    </style>
  </head>
  <body>
    <script src="/xr-dev.js"></script>
    <script src="/__quillmoor/ui-design.js"></script>
    <script src="/__quillmoor/motion-render.js"></script>
    <script src="/__quillmoor/motion-edit.js"></script>
  </body>
</html>
`;

function send(res: ServerResponse, type: string, body: string | Buffer, cache = "no-store"): void {
  res.writeHead(200, {
    "content-type": type,
    "content-length": Buffer.byteLength(body),
    "cache-control": cache,
  });
  res.end(body);
}

/** The scene objects of the project's scene file; none when it is missing or unreadable. */
export async function readScene(projectDir: string) {
  return { objects: sceneFromJsx(SCENE_FILE, await readSceneCode(projectDir)) };
}

/** The scene with each object's rotation, scale and opacity, as the preview draws it. */
async function drawnScene(projectDir: string) {
  const { objects } = await readScene(projectDir);
  return { objects: objects.map((object) => ({ ...object, ...objectTransform(object) })) };
}

async function readSceneCode(projectDir: string): Promise<string> {
  const path = await resolveInProject(projectDir, SCENE_FILE);
  return readFile(path, "utf8").catch(() => "");
}

/** What the motion editor may animate, read again at every request so a new identity shows at once. */
async function readMotionScene(projectDir: string) {
  const code = await readSceneCode(projectDir);
  return { targets: motionSceneTargets(sceneFromJsx(SCENE_FILE, code), code) };
}

async function sendProjectFile(res: ServerResponse, projectDir: string, rawPath: string): Promise<void> {
  let relative: string;
  try {
    relative = decodeURIComponent(rawPath.slice(1));
  } catch {
    throw new HttpError(400, "malformed path");
  }
  // The agent's path rules: relative, no dot segments, nothing in .git, no link that leads out.
  const path = await resolveInProject(projectDir, relative);
  const found = await stat(path).catch(() => undefined);
  if (!found?.isFile()) throw new HttpError(404, "not found");
  send(res, TYPES[extname(path).toLowerCase()] ?? "application/octet-stream", await readFile(path));
}

export async function startPreviewServer(projectDir: string): Promise<PreviewServer> {
  let port = 0;
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    handle().catch((error: unknown) => sendError(res, error));

    async function handle() {
      if (req.headers.host !== `127.0.0.1:${port}`) throw new HttpError(421, "misdirected request");
      if (req.method !== "GET" && req.method !== "HEAD") throw new HttpError(405, "method not allowed");
      if (url.pathname === "/") return send(res, "text/html; charset=utf-8", PAGE);
      if (url.pathname === "/__quillmoor/scene.json") return sendJson(res, 200, await drawnScene(projectDir));
      if (url.pathname.startsWith(THREE.path)) {
        const name = url.pathname.slice(THREE.path.length);
        if (!THREE.build || !THREE_FILES.has(name)) throw new HttpError(404, "not found");
        return send(
          res,
          TYPES[".js"],
          await readFile(join(THREE.build, name)),
          "max-age=31536000, immutable",
        );
      }
      if (url.pathname === "/__quillmoor/ui.json") return sendJson(res, 200, await readUi(projectDir));
      if (url.pathname === "/__quillmoor/version") {
        // `?after=<version>` answers once the version is another one (or after 20 s). Held past the
        // first look, the request gets its headers: the asker knows a change from then on is answered.
        const after = url.searchParams.get("after");
        if (after === null) return send(res, "text/plain", await sceneVersion(projectDir));
        const version = await nextSceneVersion(projectDir, after, {
          waitMs: 20_000,
          cancelled: () => res.destroyed,
          held: () =>
            res.writeHead(200, { "content-type": "text/plain", "cache-control": "no-store" }).flushHeaders(),
        });
        if (!res.headersSent) return send(res, "text/plain", version);
        return void res.end(version);
      }
      if (url.pathname === "/__quillmoor/ui-design.js") return send(res, TYPES[".js"], await UI_SCRIPT);
      if (url.pathname === "/__quillmoor/motion-render.js")
        return send(res, TYPES[".js"], await readFile(MOTION_RENDER));
      if (url.pathname === "/__quillmoor/motion-scene.json")
        return sendJson(res, 200, await readMotionScene(projectDir));
      const motionScript = MOTION_SCRIPTS.get(url.pathname);
      if (motionScript) return send(res, TYPES[".js"], await readFile(motionScript));
      if (url.pathname === "/__quillmoor/xr-session.js")
        return send(res, TYPES[".js"], await readFile(SESSION_MODULE));
      await sendProjectFile(res, projectDir, url.pathname);
    }
  });
  port = await listenLoopback(server, 0);
  return { port, url: `http://127.0.0.1:${port}/`, close: () => closeServer(server) };
}
