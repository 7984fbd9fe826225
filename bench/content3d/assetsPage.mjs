// The project page's Assets tab in Chromium with software WebGL, on the built page and the stand-in
// agent, with hooks that see what the page draws and what its USD worker reports.
import { addFakeShell, launchBrowser } from "../../app/e2e/support/index.mjs";
import { installTimingHooks, launchGateGone, viewport } from "../page/measure.mjs";
import { graphicsSetups } from "../support/webGlBrowser.mjs";

/* global WebGLRenderingContext, WebGL2RenderingContext, PerformanceObserver -- in the page */
/**
 * Runs in the page before its scripts: `__benchDraws` (the time of every WebGL draw into a canvas),
 * `__benchUploads` (of every upload of a picture of 1,024 px or more a side), `__benchLongest`
 * (the longest page task so far, reset by the bench), `__benchLongTasks` (each as [start, length]) and `__benchWorker` (the USD worker's
 * messages: each stage's first report, the first geometry, its own stage times, textures, done).
 */
function watchPage() {
  window.__benchDraws = [];
  window.__benchUploads = [];
  // Only draws into the canvas count: environment maps and other render targets are not frames.
  const offscreen = new WeakSet();
  for (const context of [WebGLRenderingContext, WebGL2RenderingContext]) {
    const bind = context.prototype.bindFramebuffer;
    context.prototype.bindFramebuffer = function (target, framebuffer) {
      if (target !== this.READ_FRAMEBUFFER) {
        if (framebuffer) offscreen.add(this);
        else offscreen.delete(this);
      }
      return bind.call(this, target, framebuffer);
    };
    for (const name of ["drawElements", "drawArrays", "drawElementsInstanced", "drawArraysInstanced"]) {
      const draw = context.prototype[name];
      if (!draw) continue;
      context.prototype[name] = function (...args) {
        if (!offscreen.has(this)) window.__benchDraws.push(performance.now());
        return draw.apply(this, args);
      };
    }
    for (const name of ["texImage2D", "texSubImage2D"]) {
      const upload = context.prototype[name];
      context.prototype[name] = function (...args) {
        const source = args[args.length - 1];
        if (source && typeof source === "object" && source.width >= 1024)
          window.__benchUploads.push(performance.now());
        return upload.apply(this, args);
      };
    }
  }
  window.__benchLongest = 0;
  window.__benchLongTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.__benchLongest = Math.max(window.__benchLongest, entry.duration);
      window.__benchLongTasks.push([entry.startTime, entry.duration]);
    }
  }).observe({ type: "longtask" });
  window.__benchWorker = { stages: {}, textures: 0 };
  const NativeWorker = window.Worker;
  window.Worker = class extends NativeWorker {
    constructor(...args) {
      super(...args);
      this.addEventListener("message", ({ data }) => {
        const seen = window.__benchWorker;
        const now = performance.now();
        if (data?.type === "progress") seen.stages[data.progress.stage] ??= now;
        else if (data?.type === "geometry") seen.geometry ??= now;
        else if (data?.type === "scene") seen.stats = data.stats;
        else if (data?.type === "texture") seen.textures += 1;
        else if (data?.type === "done") seen.done = now;
      });
    }
  };
}

/**
 * A browser on the project's page with its Assets tab open; answers `{ page, browser, close }`.
 * `extraArgs` go to Chromium; `graphics` is one of the set-ups of ../support/webGlBrowser.mjs
 * (readback, the browser suites' own, by default).
 */
export async function openAssetsPage(world, projectId, extraArgs = [], graphics = "readback") {
  const flags = graphics === "readback" ? undefined : graphicsSetups[graphics];
  if (graphics !== "readback" && !flags)
    throw new Error(`the graphics set-up must be composited, readback or llvmpipe, not ${graphics}`);
  const browser = await launchBrowser({
    viewport,
    flags,
    args: flags ? extraArgs : ["--enable-unsafe-swiftshader", "--use-angle=swiftshader", ...extraArgs],
  });
  await addFakeShell(browser.context, { sidecar: world.agent.sidecar });
  await browser.context.addInitScript(installTimingHooks);
  await browser.context.addInitScript(watchPage);
  const page = await browser.context.newPage();
  page.on("pageerror", (error) => console.log(`  page error: ${error.message}`));
  await page.goto(`${world.server.origin}/projects/${projectId}`);
  await launchGateGone(page);
  await page.getByRole("tab", { name: "Assets" }).click();
  return { page, browser, close: () => browser.close() };
}
