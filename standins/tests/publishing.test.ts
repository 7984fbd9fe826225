// Publishing through the agent to the hosted stand-in, the live addresses it serves, forking from
// a published bundle (and refusing unsafe ones), films and the headset app, profiles and domains.
import assert from "node:assert/strict";
import { mkdir, readdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { gzipSync } from "node:zlib";
import { Header } from "tar";
import { readBundle } from "../lib/bundle.ts";
import { startHosted, type RunningHosted } from "../hosted/index.ts";
import type { PublishingControls } from "../agent/publishing.ts";
import { signInWithCode } from "./hosted-session.ts";
import { createProject, removeTempDirs, testAgent, type Json, type TestAgent } from "./helpers.ts";

const mail: string[] = [];
const controls: PublishingControls = {};
let hosted: RunningHosted;
let agent: TestAgent;
let token: string;

before(async () => {
  hosted = await startHosted({ log: (line) => mail.push(line) });
  agent = await testAgent({ hostedUrl: hosted.url, publishing: controls });
  token = (await signInWithCode(hosted, mail, "maker@example.com")).access_token;
});
after(async () => {
  await agent.close();
  await hosted.close();
  await removeTempDirs();
});

async function api(method: string, path: string, body?: unknown, bearer = token) {
  const res = await fetch(`${hosted.url}${path}`, {
    method,
    headers: { authorization: `Bearer ${bearer}`, "content-type": "application/json" },
    body:
      body === undefined ? undefined : body instanceof Buffer ? new Uint8Array(body) : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : undefined } as { status: number; body: Json };
}

async function write(projectId: string, files: Record<string, string | Buffer>) {
  for (const [path, content] of Object.entries(files)) {
    const absolute = join(agent.projectsDir, projectId, path);
    await mkdir(join(absolute, ".."), { recursive: true });
    await writeFile(absolute, content);
  }
}

const publish = (projectId: string, body: Record<string, unknown> = {}) =>
  agent.call("POST", `/projects/${projectId}/publish`, {
    accessToken: token,
    title: "Garden",
    description: "A small garden",
    visibility: "public",
    forkable: true,
    includeBuild: false,
    ...body,
  });

/** The paths a gzip tar holds. */
async function bundlePaths(tgz: Buffer): Promise<string[]> {
  const paths: string[] = [];
  await readBundle(tgz, async (path) => void paths.push(path));
  return paths.sort();
}

async function appIdOf(address: string): Promise<string> {
  const apps = (await api("GET", "/api/apps")).body.apps as { id: string; address?: string }[];
  return apps.find((app) => app.address === address)!.id;
}

describe("publishing", () => {
  test("sends the project without version control, dependencies and build output, and serves it", async () => {
    const { id } = await createProject(agent, "Packed");
    await write(id, {
      "node_modules/three/index.js": "export {}",
      "dist/index.html": "built",
      "build/headset/app.apk": Buffer.alloc(2048),
      "public/cover.png": Buffer.from([0x89, 0x50, 0x4e, 0x47]),
    });
    const sent = (await agent.call("GET", `/projects/${id}/files`)).body as string[];
    const published = await publish(id);
    assert.equal(published.status, 200);
    const expected = sent.filter((path) => !/^(dist|build)\//.test(path));
    assert.equal(published.body.files, expected.length);
    assert.ok(published.body.bytes > 0);
    assert.equal(published.body.key, undefined);

    const page = await fetch(published.body.url);
    assert.equal(page.status, 200);
    assert.match(await page.text(), /<html/);
    const cover = await fetch(`${published.body.url}cover.png`);
    assert.equal(cover.headers.get("content-type"), "image/png");

    const bundle = await fetch(`${hosted.url}/api/apps/${await appIdOf(published.body.url)}/bundle`);
    assert.deepEqual(await bundlePaths(Buffer.from(await bundle.arrayBuffer())), expected);

    const mine = (await api("GET", "/api/apps")).body.apps.find(
      (app: Json) => app.address === published.body.url,
    );
    assert.equal(mine.cover, true);
    assert.equal(mine.url, `/apps/${mine.slug}`);
  });

  test("a private app is served only with its key; a republish keeps the address", async () => {
    const { id } = await createProject(agent, "Hidden");
    const first = (await publish(id, { visibility: "private", title: "Hidden" })).body;
    assert.match(first.key, /^[0-9a-f]{16}$/);
    assert.equal((await fetch(first.url)).status, 404);
    assert.equal((await fetch(`${first.url}?k=wrong`)).status, 404);
    assert.equal((await fetch(`${first.url}?k=${first.key}`)).status, 200);
    const again = (await publish(id, { visibility: "private", title: "Hidden again" })).body;
    assert.equal(again.url, first.url);
  });

  test("the headset app: its size when built, else why not", async () => {
    const { id } = await createProject(agent, "Headset");
    assert.deepEqual((await agent.call("GET", `/projects/${id}/build`)).body, { state: "idle" });
    const without = (await publish(id, { includeBuild: true, title: "Headset" })).body;
    assert.match(without.build.problem, /Build for headset/);
    await write(id, { "Builds/Headset.apk": Buffer.alloc(3000) });
    const status = (await agent.call("GET", `/projects/${id}/build`)).body;
    assert.equal(status.app.bytes, 3000);
    assert.equal(new Date(status.app.builtAt).toISOString(), status.app.builtAt);
    const withApp = (await publish(id, { includeBuild: true, title: "Headset" })).body;
    assert.deepEqual(withApp.build, { bytes: 3000 });
  });

  test("films: listed with a revision, a stale one refused, a film published as a player page", async () => {
    const { id } = await createProject(agent, "Filmed");
    const folder = "public/films/sunrise";
    const manifest = (video: string) =>
      JSON.stringify({
        version: 1,
        delivery: { title: "Sunrise", projection: "flat", stereo: "mono", download: false, video },
      });
    await write(id, {
      [`${folder}/film.film.json`]: manifest(`${folder}/sunrise.mp4`),
      [`${folder}/sunrise.mp4`]: Buffer.from("first cut"),
      "public/films/no-video/film.film.json": manifest("public/films/no-video/gone.mp4"),
      "public/films/elsewhere/film.film.json": manifest("secret/other.mp4"),
    });
    const [film, ...others] = (await agent.call("GET", `/projects/${id}/films`)).body.films;
    assert.equal(
      others.length,
      0,
      "a manifest without its video, or naming one outside its folder, is no film",
    );
    assert.equal(film.path, `${folder}/film.film.json`);
    assert.deepEqual(film.delivery, {
      title: "Sunrise",
      projection: "flat",
      stereo: "mono",
      download: false,
      video: `${folder}/sunrise.mp4`,
    });

    await write(id, { [`${folder}/sunrise.mp4`]: Buffer.from("second cut") });
    const stale = await publish(id, { film: film.path, filmRevision: film.revision, title: "Sunrise" });
    assert.equal(stale.status, 409);
    const fresh = (await agent.call("GET", `/projects/${id}/films`)).body.films[0];
    assert.notEqual(fresh.revision, film.revision);

    const published = await publish(id, { film: fresh.path, filmRevision: fresh.revision, title: "Sunrise" });
    assert.equal(published.status, 200);
    assert.equal(published.body.files, 2);
    assert.match(await (await fetch(published.body.url)).text(), /<video src="\.\/video\/sunrise\.mp4"/);
    assert.equal(await (await fetch(`${published.body.url}video/sunrise.mp4`)).text(), "second cut");

    const bundle = await fetch(`${hosted.url}/api/apps/${await appIdOf(published.body.url)}/bundle`);
    const paths = await bundlePaths(Buffer.from(await bundle.arrayBuffer()));
    assert.ok(paths.includes("OMITTED-FILMS.txt"));
    assert.ok(!paths.some((path) => path.startsWith(`${folder}/`)));
    assert.ok(paths.includes("public/films/no-video/film.film.json"), "only films are left out");
  });

  test("a failing or refused publish answers with its text", async () => {
    const { id } = await createProject(agent, "Refused");
    controls.publish = { failure: "The upload was cut off." };
    const failed = await publish(id);
    controls.publish = null;
    assert.deepEqual([failed.status, failed.body.error], [502, "The upload was cut off."]);
    assert.equal((await publish(id, { accessToken: "not-a-session" })).status, 401);
  });
});

/** A gzip tar of raw entries, exactly as written, including ones no honest packer makes. */
function rawBundle(entries: { path: string; type?: string; data?: string; linkpath?: string }[]): Buffer {
  const blocks: Buffer[] = [];
  for (const entry of entries) {
    const data = Buffer.from(entry.data ?? "");
    const block = Buffer.alloc(512);
    new Header({
      path: entry.path,
      type: (entry.type ?? "File") as "File",
      size: entry.type && entry.type !== "File" ? 0 : data.length,
      mode: 0o644,
      mtime: new Date(0),
      linkpath: entry.linkpath,
    }).encode(block, 0);
    blocks.push(block);
    if (!entry.type || entry.type === "File")
      blocks.push(data, Buffer.alloc((512 - (data.length % 512)) % 512));
  }
  blocks.push(Buffer.alloc(1024));
  return gzipSync(Buffer.concat(blocks));
}

describe("forking", () => {
  test("a seeded app becomes a project with its title, template and files, then installs", async () => {
    const fork = await agent.call("POST", "/projects/fork", { appId: "k3v9x2qa", accessToken: token });
    assert.equal(fork.status, 200);
    assert.deepEqual([fork.body.name, fork.body.template], ["Orbit Garden", "webxr"]);
    const files = (await agent.call("GET", `/projects/${fork.body.id}/files`)).body;
    assert.deepEqual(files, ["index.html", "package.json", "public/cover.png", "src/main.js"]);
    assert.equal((await agent.call("GET", `/projects/${fork.body.id}`)).body.install !== undefined, true);
  });

  test("a published project comes back as it was sent", async () => {
    const { id } = await createProject(agent, "Round Trip");
    await write(id, { "src/extra.js": "export const answer = 42;\n" });
    const published = (await publish(id, { title: "Round Trip" })).body;
    const fork = (await agent.call("POST", "/projects/fork", { appId: await appIdOf(published.url) })).body;
    assert.equal(fork.template, "webxr-basic");
    const content = await agent.call("GET", `/projects/${fork.id}/file?path=src/extra.js`);
    assert.equal(content.body.content, "export const answer = 42;\n");
  });

  const unsafe: [string, Parameters<typeof rawBundle>[0], RegExp][] = [
    ["a path leading out", [{ path: "ok.txt" }, { path: "../evil.txt" }], /leads out/],
    ["an absolute path", [{ path: "/tmp/evil.txt" }], /absolute/],
    ["version-control files", [{ path: ".git/hooks/post-checkout", data: "#!/bin/sh" }], /version-control/],
    ["a symbolic link", [{ path: "link", type: "SymbolicLink", linkpath: "/etc/passwd" }], /link or special/],
    ["a hard link", [{ path: "hard", type: "Link", linkpath: "ok.txt" }], /link or special/],
    ["a device", [{ path: "dev", type: "CharacterDevice" }], /link or special/],
  ];
  for (const [name, entries, message] of unsafe) {
    test(`a bundle holding ${name} fails the fork and leaves no project`, async () => {
      const { id } = await createProject(agent, "Carrier");
      const published = (await publish(id, { title: `Carrier ${name}` })).body;
      const appId = await appIdOf(published.url);
      assert.equal((await api("PUT", `/api/apps/${appId}/bundle`, rawBundle(entries))).status, 204);
      const before = (await agent.call("GET", "/projects")).body.length;
      const folders = await readdir(agent.projectsDir);
      const fork = await agent.call("POST", "/projects/fork", { appId });
      assert.equal(fork.status, 422);
      assert.match(fork.body.error, message);
      assert.equal((await agent.call("GET", "/projects")).body.length, before);
      assert.deepEqual(await readdir(agent.projectsDir), folders);
    });
  }

  test("a bundle over the limits is refused while it is read", async () => {
    const many = rawBundle([{ path: "a" }, { path: "b" }, { path: "c" }]);
    await assert.rejects(
      readBundle(many, async () => undefined, { files: 2, bytes: 100 }),
      /more than 2 files/,
    );
    const big = rawBundle([
      { path: "a", data: "x".repeat(80) },
      { path: "b", data: "y".repeat(80) },
    ]);
    await assert.rejects(
      readBundle(big, async () => undefined, { files: 10, bytes: 100 }),
      /MiB unpacked/,
    );
  });

  test("unknown, closed and failing forks answer with their text", async () => {
    assert.equal((await agent.call("POST", "/projects/fork", { appId: "zzzzzzzz" })).status, 404);
    assert.equal((await agent.call("POST", "/projects/fork", { appId: "../x" })).status, 400);
    controls.fork = { failure: "The maker's site is unreachable." };
    const failed = await agent.call("POST", "/projects/fork", { appId: "k3v9x2qa" });
    controls.fork = null;
    assert.deepEqual([failed.status, failed.body.error], [502, "The maker's site is unreachable."]);
  });
});

describe("without a web API", () => {
  let alone: TestAgent;
  before(async () => {
    alone = await testAgent();
  });
  after(() => alone.close());

  test("publishing and forking say they are not available", async () => {
    const { id } = await createProject(alone, "Alone");
    const published = await alone.call("POST", `/projects/${id}/publish`, {
      accessToken: "t",
      title: "Alone",
    });
    const fork = await alone.call("POST", "/projects/fork", { appId: "k3v9x2qa" });
    for (const answer of [published, fork]) {
      assert.equal(answer.status, 503);
      assert.match(answer.body.error, /not available yet/);
    }
    assert.equal((await alone.call("GET", `/projects/${id}`)).body.published, undefined);
  });
});

describe("the maker's site", () => {
  test("community cards carry covers, descriptions and site paths; one seed has no address", async () => {
    const { apps } = (await api("GET", "/api/community")).body;
    const orbit = apps.find((app: Json) => app.id === "k3v9x2qa");
    assert.equal(orbit.description, "Plant moons around a small sun and watch them grow.");
    assert.equal((await fetch(orbit.cover)).status, 200);
    assert.equal(orbit.url, "/apps/orbit-garden");
    const kit = apps.find((app: Json) => app.id === "z4n6b1te");
    assert.deepEqual([kit.address, kit.cover], [undefined, undefined]);
  });

  test("handles: set, taken by another, cleared by an empty one", async () => {
    const other = (await signInWithCode(hosted, mail, "other@example.com")).access_token;
    const cases: [string, unknown, number, string | null][] = [
      ["letters, digits, _ and -", { handle: "Eve-Maker_1", displayName: "Eve" }, 204, "eve-maker_1"],
      ["too short", { handle: "ab" }, 400, "eve-maker_1"],
      ["empty clears it", { handle: "" }, 204, null],
    ];
    for (const [name, body, status, handle] of cases) {
      assert.equal((await api("PUT", "/api/profile", body)).status, status, name);
      assert.equal((await api("GET", "/api/profile")).body.handle, handle, name);
    }
    await api("PUT", "/api/profile", { handle: "shared" });
    assert.equal((await api("PUT", "/api/profile", { handle: "SHARED" }, other)).status, 409);
  });

  test("a domain under .invalid ends in a problem; a real one starts working", async () => {
    const { id } = await createProject(agent, "Domains");
    const appId = await appIdOf((await publish(id, { title: "Domains" })).body.url);
    const states = async (domain: string) => {
      await api("PUT", `/api/apps/${appId}/domain`, { domain });
      const seen = [];
      for (let check = 0; check < 3; check++)
        seen.push((await api("GET", `/api/apps/${appId}/domain`)).body.state);
      return seen;
    };
    assert.deepEqual(await states("vr.example.com"), ["waiting", "active", "active"]);
    assert.deepEqual(await states("broken.invalid"), ["waiting", "problem", "problem"]);
  });

  test("any request can be scripted to fail, and the log never holds query strings", async () => {
    hosted.scriptAnswer("GET /api/community", { status: 503, message: "Resting." });
    assert.deepEqual((await api("GET", "/api/community")).body, { error: "Resting." });
    hosted.scriptAnswer("GET /api/community", null);
    assert.equal((await api("GET", "/api/community")).status, 200);
    await fetch(`${hosted.url}/live/anything/?k=secret-key`);
    assert.ok(!mail.some((line) => line.includes("secret-key") || line.includes(token)));
  });
});
