// What the motion benchmarks in the page share: the built page and the stand-in agent (in a process
// of its own, as the app's agent is), a project opened in Animate mode, large takes put on the
// agent's disk, and in-page timing hooks.
import { startPageServer } from "../../app/e2e/support/index.mjs";
import { startAgentProcess } from "../support/agentProcess.mjs";
import {
  createProject,
  launchGateGone,
  machineNote,
  openPage,
  pageDir,
  requireBuiltPage,
} from "../page/measure.mjs";

export { reportTimes } from "../page/measure.mjs";
export const TAKE = "film.motion.json";

/** The page server and the agent, after checking the page is built and printing the machine's load. */
export async function startMotionWorld() {
  requireBuiltPage();
  console.log(machineNote());
  // The page is served as localhost and the preview from 127.0.0.1: two sites, so Chromium gives
  // the preview its own renderer, as a preview on another origin has in the app, and the figures
  // are the editor's own work rather than the preview's drawing on the same thread.
  const started = await startPageServer(pageDir);
  const server = { ...started, origin: started.origin.replace("//127.0.0.1:", "//localhost:") };
  const agent = await startAgentProcess({ pageOrigin: server.origin, speed: 20 });
  return {
    server,
    agent,
    createProject: (name) => createProject(agent, name),
    /** A browser on the project with the animation workspace open. */
    async openAnimation(projectId, watch) {
      const opened = await openPage(server, agent, `/projects/${projectId}`, { watch });
      await launchGateGone(opened.page);
      await opened.page.getByRole("button", { name: "Animate", exact: true }).click({ timeout: 30_000 });
      return opened;
    },
    async close() {
      await agent.close();
      await server.close();
    },
  };
}

/** Tracks of position, rotation and scale keys spread evenly over the take, three to an object. */
export function largeTake(trackCount, keysPerTrack, durationFrames) {
  const step = Math.floor(durationFrames / keysPerTrack);
  const tracks = [];
  for (let t = 0; t < trackCount; t++) {
    const property = ["position", "quaternion", "scale"][t % 3];
    const keys = [];
    for (let k = 0; k < keysPerTrack; k++) {
      const turn = Math.sin(k / 10);
      const value =
        property === "quaternion"
          ? [0, turn, 0, Math.sqrt(1 - turn * turn)]
          : [k % 7, (k % 5) * 0.5, -(k % 3)];
      keys.push({ frame: k * step, value, interpolation: k % 2 === 0 ? "smooth" : "linear" });
    }
    tracks.push({ id: `track-${t + 1}`, target: `object-${Math.floor(t / 3)}`, property, keys });
  }
  return { version: 1, fps: { numerator: 30, denominator: 1 }, durationFrames, tracks };
}

/** Puts the take on the agent's disk through its authoring endpoint. */
export async function saveTake(agent, projectId, document) {
  await agent.call(`/projects/${projectId}/authoring/operations`, {
    method: "POST",
    body: JSON.stringify({
      version: 1,
      actor: "setup",
      requestId: `setup-${projectId}`,
      path: TAKE,
      document,
    }),
  });
}

/**
 * Runs in every frame before its scripts: the page notes when each take read arrives and the time
 * each pointer move reached the DOM; the preview frame notes when each pose message arrives, when
 * its thread took it up, how much of that was its own read of the message, and which poses repeat
 * the one before.
 */
export function installMotionHooks() {
  if (window !== window.top) {
    window.__poseArrivals = [];
    // How long the first read of each pose message took: the frame deserialises a message there.
    window.__poseReads = [];
    // When the frame's thread took up each pose message (page clock as `timeOrigin` + time).
    window.__poseTaken = [];
    // Whether each pose repeats the one before it: the editor sends its last pose again each second.
    window.__poseRepeats = [];
    let lastPose = "";
    window.addEventListener("message", (event) => {
      const start = performance.now();
      if (event.data?.op !== "motion-frame") return;
      window.__poseArrivals.push(performance.timeOrigin + performance.now());
      window.__poseReads.push(performance.now() - start);
      window.__poseTaken.push(performance.timeOrigin + event.timeStamp);
      const { samples } = event.data;
      const pose = JSON.stringify([0, samples.length >> 1, samples.length - 1].map((i) => samples[i]?.value));
      window.__poseRepeats.push(pose === lastPose);
      lastPose = pose;
    });
    return;
  }
  window.__takeReads = [];
  // Each save's request is timed by the browser; the page's polls would fill the default buffer.
  performance.setResourceTimingBufferSize(10_000);
  const nativeFetch = window.fetch;
  window.fetch = async (...args) => {
    const answer = await nativeFetch(...args);
    if (String(args[0]).includes("/authoring/motion?")) window.__takeReads.push(performance.now());
    return answer;
  };
  window.__moveToDom = [];
  let move = null;
  window.addEventListener("pointermove", () => (move = performance.now()), true);
  new MutationObserver(() => {
    if (move === null) return;
    window.__moveToDom.push(performance.now() - move);
    move = null;
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ["style"] });
}

/**
 * Moves the Playhead one step of 7 frames (of a 1500-frame take, from frame `from`) per animation
 * frame for 3 s, marking each frame in a trace as "bench frame" and each seek as "bench seek" just
 * before it. Answers when each seek began (page clock as `timeOrigin` + time) and each frame's length.
 * With `seek` false the frames are counted alike but the Playhead stays: the page's own baseline.
 */
export function scrubPlayhead(page, from = 0, { seek = true } = {}) {
  return page.evaluate(async ([start, seek]) => {
    const playhead = document.querySelector('input[aria-label="Playhead"]');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const seeks = [];
    const frames = [];
    let last = performance.now();
    const end = last + 3000;
    for (let i = 0; performance.now() < end; i++) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const now = performance.now();
      frames.push(now - last);
      last = now;
      console.timeStamp("bench frame");
      if (!seek) continue;
      seeks.push(performance.timeOrigin + performance.now());
      console.timeStamp("bench seek");
      setter.call(playhead, String((start + i * 7) % 1500));
      playhead.dispatchEvent(new Event("input", { bubbles: true }));
    }
    return { seeks, frames };
  }, [from, seek]);
}

/** The gaps between zero-delay tasks over `windowMs`: [end, length] of each one over 0.2 ms. */
export function busyGaps(windowMs) {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    const start = performance.now();
    const gaps = [];
    let last = start;
    channel.port1.onmessage = () => {
      const now = performance.now();
      if (now - last > 0.2) gaps.push([now, now - last]);
      last = now;
      if (now - start < windowMs) channel.port2.postMessage(0);
      else resolve(gaps);
    };
    channel.port2.postMessage(0);
  });
}

/** Main-thread time in the `spanMs` after each moment, from the gaps. */
export function busyAfter(gaps, moments, spanMs) {
  return moments.map((at) =>
    gaps.filter(([end]) => end >= at && end <= at + spanMs).reduce((sum, [, length]) => sum + length, 0),
  );
}

/**
 * Runs `step` on the page; with BENCH_PROFILE set, under the CPU profiler, printing the functions
 * that took the most main-thread time by themselves and the time spent in layout, style and script.
 */
export async function profiled(page, name, step) {
  if (!process.env.BENCH_PROFILE) return step();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  const before = (await cdp.send("Performance.getMetrics")).metrics;
  await cdp.send("Profiler.start");
  const result = await step();
  const { profile } = await cdp.send("Profiler.stop");
  const after = (await cdp.send("Performance.getMetrics")).metrics;
  await cdp.detach();
  const nodes = new Map(profile.nodes.map((node) => [node.id, node.callFrame]));
  const self = new Map();
  profile.samples.forEach((id, i) => {
    const { functionName, url, lineNumber } = nodes.get(id);
    const place = `${functionName || "(anonymous)"} ${url.split("/").pop()}:${lineNumber + 1}`;
    self.set(place, (self.get(place) ?? 0) + profile.timeDeltas[i] / 1000);
  });
  console.log(`  profile of ${name}, self time:`);
  for (const [place, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 20))
    console.log(`    ${ms.toFixed(1).padStart(8)} ms ${place}`);
  const spent = (metric) =>
    (after.find((m) => m.name === metric).value - before.find((m) => m.name === metric).value) * 1000;
  console.log(
    `    layout ${spent("LayoutDuration").toFixed(0)} ms, style ${spent("RecalcStyleDuration").toFixed(0)} ms, ` +
      `script ${spent("ScriptDuration").toFixed(0)} ms`,
  );
  return result;
}
