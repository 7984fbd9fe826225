// The project page's Assets tab for the 3D content suites: a project whose files the test writes,
// opened as the desktop application, its rows, and what a WebGL canvas shows.
/* global atob, Blob, createImageBitmap, OffscreenCanvas -- in the page */
import { mkdir, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { openDesktopApp, usePageAndAgent } from "../support/index.mjs";
import { createProject } from "../project/projectRuns.mjs";
import { windowPolicy } from "../usd/support.mjs";

export const viewport = { width: 1440, height: 900 };

/** The USD runtime `make build` places in the shell's resource folder. */
const usdRuntimeDir = fileURLToPath(new URL("../../../build/shell/resources/usd-runtime", import.meta.url));

/** Writes `files` (project path → bytes or text) into a new project of the agent. */
export async function projectWith(agent, name, files) {
  const { id } = await createProject(agent, name);
  const root = join(agent.projectsDir, id);
  for (const [path, data] of Object.entries(files)) {
    await mkdir(dirname(join(root, path)), { recursive: true });
    await writeFile(join(root, path), data);
  }
  return { id, root };
}

/**
 * The page server, sending the desktop window's security policy with the page, and a stand-in
 * agent with the USD runtime (and `agentOptions`) for a file's tests.
 */
export function useAssetsServers(agentOptions = {}) {
  return usePageAndAgent(
    { speed: 8, usdRuntimeDir, ...agentOptions },
    { pageHeaders: async () => ({ "content-security-policy": await windowPolicy() }) },
  );
}

/**
 * Opens the project's page on its Assets tab; `prepare` (the browser context) runs before the page
 * loads; `close` also checks that the page threw nothing.
 */
export async function openAssets(servers, id, errorShot, prepare) {
  const app = await openDesktopApp(servers.server.origin, {
    shell: { sidecar: servers.agent.sidecar },
    path: `/projects/${id}`,
    viewport,
    errorShot,
    prepare,
  });
  await app.page.getByRole("tab", { name: "Assets" }).click();
  return app;
}

/** The asset list's row of a file. */
export const assetRow = (page, path) => page.locator(`button[aria-pressed][title="${path}"]`);

/**
 * What a canvas shows, read from a screenshot of it decoded by the browser: the share of pixels
 * away from the dark background (`drawn`), and for each of `colours` (RGB 0–255) the share of
 * pixels of its hue (`share`) and their centre in the canvas's own pixels (`centre`, absent when
 * none). Hue rather than the exact colour, since light and tone mapping change brightness.
 */
export async function canvasColours(page, canvas, colours = {}) {
  const png = await canvas.screenshot();
  return page.evaluate(
    async ({ base64, colours }) => {
      const hueOf = (r, g, b) => {
        const high = Math.max(r, g, b);
        const low = Math.min(r, g, b);
        if (high === 0 || (high - low) / high < 0.3) return null;
        const span = high - low;
        const sixth = high === r ? (g - b) / span : high === g ? 2 + (b - r) / span : 4 + (r - g) / span;
        return (sixth * 60 + 360) % 360;
      };
      const wanted = Object.entries(colours).map(([name, rgb]) => [name, hueOf(...rgb)]);
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const board = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = board.getContext("2d");
      context.drawImage(bitmap, 0, 0);
      const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
      const pixels = data.length / 4;
      const found = Object.fromEntries(wanted.map(([name]) => [name, { count: 0, x: 0, y: 0 }]));
      let drawn = 0;
      for (let at = 0; at < data.length; at += 4) {
        const [r, g, b] = [data[at], data[at + 1], data[at + 2]];
        if (Math.max(r, g, b) <= 48) continue;
        drawn++;
        const hue = hueOf(r, g, b);
        if (hue === null) continue;
        for (const [name, target] of wanted) {
          const apart = Math.abs(hue - target);
          if (Math.min(apart, 360 - apart) < 20) {
            const seen = found[name];
            seen.count++;
            seen.x += (at / 4) % bitmap.width;
            seen.y += Math.floor(at / 4 / bitmap.width);
          }
        }
      }
      const share = {};
      const centre = {};
      for (const [name, { count, x, y }] of Object.entries(found)) {
        share[name] = count / pixels;
        if (count > 0) centre[name] = { x: x / count, y: y / count };
      }
      return { drawn: drawn / pixels, share, centre };
    },
    { base64: png.toString("base64"), colours },
  );
}
