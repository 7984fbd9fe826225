// Second launch to link delivered: the time from starting a second process with a link until the
// running instance has emitted it, median over 20 tries (real processes, the real socket).
//   node bench/deeplink/second_launch.bench.mjs [build/shell/tests/deeplink/deeplink_instance]
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";

const program = resolve(
  process.argv[2] ?? "build/shell/tests/deeplink/deeplink_instance",
);
const tries = 20;
const runtimeDir = mkdtempSync(join(tmpdir(), "qdl-bench-"));
const env = { ...process.env, XDG_RUNTIME_DIR: runtimeDir };

const running = spawn(program, [], { env, stdio: ["pipe", "pipe", "inherit"] });
const waiting = new Map();
let ready;
const started = new Promise((done) => (ready = done));
createInterface({ input: running.stdout }).on("line", (line) => {
  if (line.startsWith("ready ")) ready();
  if (!line.startsWith("link ")) return;
  const [link] = JSON.parse(line.slice("link ".length));
  waiting.get(link)?.(process.hrtime.bigint());
});
await started;

const samples = [];
for (let index = 0; index < tries; index += 1) {
  const link = `quillmoor://skills/bench-${index}`;
  const delivered = new Promise((done) => waiting.set(link, done));
  const start = process.hrtime.bigint();
  const second = spawn(program, [link], { env, stdio: "ignore" });
  const end = await delivered;
  await new Promise((done) => second.on("exit", done));
  samples.push(Number(end - start) / 1e6);
}
running.stdin.end();
await new Promise((done) => running.on("exit", done));
rmSync(runtimeDir, { recursive: true, force: true });

samples.sort((a, b) => a - b);
const median = (samples[9] + samples[10]) / 2;
console.log(
  `second launch to link delivered (${tries} tries): median ${median.toFixed(2)} ms, ` +
    `min ${samples[0].toFixed(2)} ms, max ${samples[tries - 1].toFixed(2)} ms`,
);
