// A throwaway install folder of the built shell, a signed 0.21.5 of it (the same files plus a
// marker) on the download host stand-in, and the environment that points a test build's updater
// there. Shared by the update window test and its benchmark.
import { execFileSync, spawn } from "node:child_process";
import {
  cpSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import {
  agentsOf,
  endShells,
  processes,
  shellsAndAgents,
  shellsRunning,
  until as waitUntil,
} from "./processes.mjs";
import { privateHome, sessionBus, stopDrivers } from "./webdriver.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");

export async function prepareUpdate(executable) {
  const built = dirname(resolve(executable));
  // The install folder, the release and the host.
  const work = mkdtempSync(join(tmpdir(), "quillmoor-update-"));
  const app = join(work, "Quillmoor");
  const release = join(work, "release");
  const site = join(work, "site");
  for (const folder of [app, release]) {
    mkdirSync(folder);
    cpSync(resolve(executable), join(folder, "Quillmoor"));
    cpSync(join(built, "quillmoor-agent"), join(folder, "quillmoor-agent"));
    cpSync(join(built, "resources"), join(folder, "resources"), {
      recursive: true,
    });
  }
  writeFileSync(join(release, "resources", "marker-0.21.5.txt"), "0.21.5\n");
  mkdirSync(site);
  const archive = join(site, "quillmoor-0.21.5.tar.gz");
  execFileSync("tar", ["-C", release, "-czf", archive, "."]);
  execFileSync(
    "minisign",
    ["-G", "-W", "-p", join(work, "key.pub"), "-s", join(work, "key.sec")],
    { stdio: "ignore" },
  );
  execFileSync(
    "minisign",
    [
      "-S",
      "-s",
      join(work, "key.sec"),
      "-m",
      archive,
      "-t",
      "Quillmoor 0.21.5",
    ],
    { stdio: "ignore" },
  );
  const base64 = (path) => readFileSync(path).toString("base64");
  writeFileSync(
    join(site, "latest.json"),
    JSON.stringify({
      version: "0.21.5",
      notes: "A marker.",
      pub_date: "2026-12-01T00:00:00Z",
      platforms: {
        "linux-x86_64": {
          url: "{{origin}}/files/quillmoor-0.21.5.tar.gz",
          signature: base64(`${archive}.minisig`),
        },
      },
    }),
  );
  execFileSync(
    "openssl",
    [
      "req",
      "-x509",
      "-newkey",
      "ec",
      "-pkeyopt",
      "ec_paramgen_curve:prime256v1",
      "-nodes",
      "-days",
      "2",
      "-subj",
      "/CN=127.0.0.1",
      "-addext",
      "subjectAltName=IP:127.0.0.1",
      "-keyout",
      join(work, "host.key"),
      "-out",
      join(work, "host.crt"),
    ],
    { stdio: "ignore" },
  );
  const host = spawn(
    join(repo, "standins/bin/downloads"),
    [
      "--cert",
      join(work, "host.crt"),
      "--key",
      join(work, "host.key"),
      "--root",
      site,
    ],
    {
      stdio: ["ignore", "pipe", "inherit"],
    },
  );
  const port = await new Promise((done, fail) => {
    let text = "";
    host.stdout.on("data", (chunk) => {
      text += chunk;
      const found = /PORT=(\d+)/.exec(text);
      if (found) done(Number(found[1]));
    });
    host.once("exit", () => fail(new Error("the download host did not start")));
  });

  const { home, env, remove } = privateHome("quillmoor-update-home-");
  Object.assign(env, {
    QUILLMOOR_UPDATER_TEST_ENDPOINT: `https://127.0.0.1:${port}/releases/latest.json`,
    QUILLMOOR_UPDATER_TEST_PUBKEY: base64(join(work, "key.pub")),
    QUILLMOOR_UPDATER_TEST_CA: join(work, "host.crt"),
    QUILLMOOR_AGENT_STANDIN: join(repo, "standins/bin/agent"),
  });
  const bus = await sessionBus(env);

  const shells = () => shellsRunning(join(app, "Quillmoor"));
  const until = (what, probe, seconds = 60) =>
    waitUntil(what, probe, seconds, () => `: ${JSON.stringify(shells())}${shellsAndAgents()}`);

  return {
    app,
    work,
    home,
    env,
    processes,
    shells,
    agentsOf,
    until,
    // Ends the shells still running from the folder (the relaunched one has no driver), then
    // the drivers, the host and the folders.
    async cleanup() {
      await endShells(shells());
      stopDrivers();
      host.kill("SIGTERM");
      bus.stop();
      remove();
      execFileSync("rm", ["-rf", work]);
    },
  };
}
