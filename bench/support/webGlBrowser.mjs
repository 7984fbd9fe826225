// Chromium for the renderer benchmarks, in one of three graphics set-ups chosen by USD_BENCH_GL:
//   composited (default): SwiftShader draws WebGL and the browser composites with it, as it does on
//     a graphics card: a frame's canvas is handed to the compositor, not read back on the page's
//     thread;
//   readback: the browser test suites' set-up (software compositing), where every frame's canvas is
//     read back on the page's thread and so waits for the whole draw;
//   llvmpipe: ANGLE on Mesa's OpenGL (llvmpipe), composited; needs an X display (run it under
//     xvfb-run).
// Pages also get `gpuDone(gl)`: resolves once the graphics commands issued so far have run, without
// holding the page's thread. Where the compositor does not read the canvas back, a page's animation
// frames no longer wait for the draw, and this says when the frame is really there.
import { mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromiumFlags, chromiumPath } from "../../app/e2e/support/browser.mjs";
import { launchWebGlBrowser } from "../../app/e2e/usd/support.mjs";

const { chromium } = createRequire(
  join(import.meta.dirname, "../../app/package.json"),
)("playwright-core");

const composedFlags = chromiumFlags.filter((flag) => flag !== "--disable-gpu");

/** Chromium's flags for each set-up but readback. */
export const graphicsSetups = {
  composited: [
    ...composedFlags,
    "--enable-unsafe-swiftshader",
    "--use-angle=swiftshader",
    "--ignore-gpu-blocklist",
  ],
  llvmpipe: [...composedFlags, "--use-angle=gl", "--ignore-gpu-blocklist"],
};

/* global requestAnimationFrame -- in the page */
function pageHelpers() {
  window.gpuDone = (gl) => {
    const sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl.flush();
    return new Promise((resolve) => {
      // The fence's state changes only between tasks.
      const poll = () => {
        if (gl.getSyncParameter(sync, gl.SYNC_STATUS) !== gl.SIGNALED)
          return void requestAnimationFrame(poll);
        gl.deleteSync(sync);
        resolve();
      };
      requestAnimationFrame(poll);
    });
  };
}

/** The set-up named by USD_BENCH_GL; answers `{ context, close, setup }`. */
export async function launchBenchBrowser() {
  const setup = process.env.USD_BENCH_GL ?? "composited";
  let browser;
  if (setup === "readback") browser = await launchWebGlBrowser();
  else if (graphicsSetups[setup]) {
    const profile = await mkdtemp(join(tmpdir(), "usd-bench-profile-"));
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: chromiumPath,
      headless: true,
      args: graphicsSetups[setup],
      viewport: { width: 640, height: 480 },
    });
    browser = {
      context,
      close: async () => {
        await context.close();
        await rm(profile, { recursive: true, force: true });
      },
    };
  } else
    throw new Error(
      `USD_BENCH_GL must be composited, readback or llvmpipe, not ${setup}`,
    );
  await browser.context.addInitScript(pageHelpers);
  return { ...browser, setup, renderer: await rendererName(browser.context) };
}

/** What draws WebGL in this browser. */
async function rendererName(context) {
  const page = await context.newPage();
  try {
    return await page.evaluate(() => {
      const gl = document.createElement("canvas").getContext("webgl2");
      if (!gl) return "no WebGL 2";
      const debug = gl.getExtension("WEBGL_debug_renderer_info");
      return gl.getParameter(
        debug ? debug.UNMASKED_RENDERER_WEBGL : gl.RENDERER,
      );
    });
  } finally {
    await page.close();
  }
}
