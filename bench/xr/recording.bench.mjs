// A 20 MB XR recording posted by the preview and saved as a fixture, and its replay read and sent
// (each under 1 s), with the page's own code against the stand-in agent over loopback. The agent
// runs as its own program, as the shell starts it, so its half of each transfer does not share the
// page's thread. With a second bundle (of an earlier version of the page, built from this version's
// bench/xr/recording.page.ts) both are timed in turn in the same run.
//   node bench/xr/recording.bench.mjs <bundle of bench/xr/recording.page.ts> [<earlier bundle>]
import { spawn } from "node:child_process";
import { mkdtemp, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath, pathToFileURL } from "node:url";
import { machineNote, summary, verdict } from "../support/figures.mjs";

// The agent closes a kept-alive connection after 5 s idle; under load the next request can be
// written into one it is closing (more than one such connection may be pooled). The window's
// network stack sends such a request again; so does the bench, up to three times, with the retries
// inside the timed figure.
const fetchOnce = globalThis.fetch;
globalThis.fetch = async (...request) => {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await fetchOnce(...request);
    } catch (error) {
      if (!(error instanceof TypeError) || attempt > 3) throw error;
      console.error(`sent again after ${error.cause?.code ?? error.message}`);
    }
  }
};

const bundles = process.argv.slice(2);
const load = (bundle) => import(pathToFileURL(resolve(bundle)).href);
const [page, earlier] = await Promise.all([load(bundles[0]), bundles[1] && load(bundles[1])]);
const runs = 3;
const token = "x".repeat(64);

/** Starts `standins/bin/agent --port 0` and waits for its `PORT=` line. */
async function startAgentProgram(projectsDir) {
  const program = fileURLToPath(new URL("../../standins/bin/agent", import.meta.url));
  const child = spawn(program, ["--port", "0"], {
    env: {
      ...process.env,
      QUILLMOOR_SIDECAR_TOKEN: token,
      QUILLMOOR_PROJECTS_DIR: projectsDir,
    },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const exited = new Promise((_, reject) =>
    child.once("exit", (code) => reject(new Error(`the agent stopped (${code}) before listening`))),
  );
  // The agent logs each request to its output, so the output is read to the end.
  const listening = new Promise((found) =>
    createInterface({ input: child.stdout }).on("line", (line) => {
      const port = /^PORT=(\d+)$/.exec(line)?.[1];
      if (port) found(Number(port));
    }),
  );
  const port = await Promise.race([listening, exited]);
  return { port, url: `http://127.0.0.1:${port}`, close: () => child.kill() };
}

const projectsDir = await mkdtemp(join(tmpdir(), "recording-bench-"));
const agent = await startAgentProgram(projectsDir);
try {
  // Each bundle holds its own connection.
  for (const bundle of [page, earlier]) bundle?.setAgentConnection({ port: agent.port, token });
  const response = await fetch(`${agent.url}/projects`, {
    method: "POST",
    headers: {
      authorization: `Bearer ${token}`,
      "content-type": "application/json",
    },
    body: JSON.stringify({
      name: "Recording bench",
      template: "react-xr-developer",
    }),
  });
  const { id } = await response.json();
  const answer = page.recordingAnswer(20);
  /** Runs `step`, keeping its wall time and the processor time this (the page's) process spent. */
  const timed = async (into, step) => {
    const start = performance.now();
    const cpu = process.cpuUsage();
    const result = await step();
    const spent = process.cpuUsage(cpu);
    into.wall.push(performance.now() - start);
    into.page.push((spent.user + spent.system) / 1000);
    return result;
  };
  const figures = new Map();
  const into = (label) => {
    if (!figures.has(label)) figures.set(label, { wall: [], page: [] });
    return figures.get(label);
  };
  let path;
  // An earlier page sends and saves as it did; its own figures are marked "before".
  for (let i = 0; i < runs; i += 1) {
    for (const [bundle, mark] of [
      [earlier, "before: "],
      [page, ""],
    ]) {
      if (!bundle) continue;
      path = await timed(into(`${mark}saved, the recording posted as objects (older preview tools)`), () =>
        bundle.saveRecording(id, answer, false),
      );
      path = await timed(
        into(`${mark}saved, the recording posted as text (preview tools that send it)`),
        () => bundle.saveRecording(id, answer, true),
      );
      if (bundle.sendsBytes) {
        const kept = bundle.recordedBytes(answer);
        path = await timed(
          into(`${mark}saved, the recording posted as bytes (preview tools that send them)`),
          () => bundle.saveRecording(id, answer, true, kept),
        );
      }
      await timed(
        into(`${mark}its replay sent as text (preview tools that read it), parsed in the frame`),
        () => bundle.replayRecording(id, path, true),
      );
      await timed(into(`${mark}its replay sent as objects (older preview tools)`), () =>
        bundle.replayRecording(id, path, false),
      );
    }
  }
  const megabytes = (await stat(join(projectsDir, id, path))).size / 1e6;
  for (const [label, times] of figures) {
    const { best, median } = summary(times.wall);
    const page = summary(times.page);
    console.log(
      `${megabytes.toFixed(1)} MB recording ${label}: best ${best.toFixed(0)} ms, median ` +
        `${median.toFixed(0)} ms over ${runs} runs (target under 1000 ms: ${verdict(median < 1000)}); ` +
        `the page's processor time best ${page.best.toFixed(0)} ms, median ${page.median.toFixed(0)} ms; ` +
        `${machineNote()}`,
    );
  }
} finally {
  agent.close();
  await rm(projectsDir, { recursive: true, force: true });
}
