// Films and editable timelines: saving a film beside its manifest and player, the saved list, the
// Apple encoders behind their setting, and USD and OTIO files written from a saved take.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import { filmFolderName } from "../agent/routes/films.ts";
import { agentForFile, createProject, TOKEN } from "./helpers.ts";

const agent = agentForFile();
const TAKE = "shots/intro.motion.json";

const mp4 = () => Buffer.concat([Buffer.from([0, 0, 0, 16]), Buffer.from("ftypisom"), Buffer.alloc(4)]);
const webm = () => Buffer.from([0x1a, 0x45, 0xdf, 0xa3, 0, 0, 0, 0]);

async function saveFilm(id: string, video: Buffer, metadata: unknown, type = "video/mp4") {
  const res = await fetch(
    `${agent.url}/projects/${id}/films?metadata=${encodeURIComponent(JSON.stringify(metadata))}`,
    {
      method: "POST",
      headers: { authorization: `Bearer ${TOKEN}`, "content-type": type },
      body: new Uint8Array(video),
    },
  );
  return { status: res.status, body: await res.json() };
}

const take = {
  version: 1,
  fps: { numerator: 30, denominator: 1 },
  durationFrames: 90,
  tracks: [
    {
      id: "t1",
      target: "box-1",
      property: "position",
      keys: [
        { frame: 0, value: [0, 0, 0], interpolation: "linear" },
        { frame: 30, value: [1, 2, 3], interpolation: "linear" },
      ],
    },
  ],
  shots: [
    {
      id: "s1",
      name: "wide",
      startFrame: 10,
      endFrame: 40,
      position: [0, 1, 5],
      quaternion: [0, 0, 0, 1],
      fov: 50,
      near: 0.1,
      far: 100,
    },
  ],
  audio: [
    {
      id: "a1",
      name: "theme",
      source: "sounds/theme.wav",
      startFrame: 5,
      durationFrames: 30,
      offsetSeconds: 1,
      gain: 0.8,
      muted: false,
      fadeInFrames: 0,
      fadeOutFrames: 0,
    },
  ],
};

async function savedTake(id: string) {
  const answer = await agent.call("POST", `/projects/${id}/authoring/operations`, {
    version: 1,
    actor: "desktop-test",
    requestId: `req-${Math.random()}`,
    path: TAKE,
    document: take,
  });
  return answer.body.revision as string;
}

describe("films", () => {
  test("a saved MP4 lands in its folder with a manifest and a player, and is listed", async () => {
    const { id } = await createProject(agent);
    const saved = await saveFilm(id, mp4(), {
      title: "intro",
      projection: "flat",
      stereo: "left-right",
      baselineMm: 64,
    });
    assert.equal(saved.status, 200);
    assert.equal(saved.body.path, "public/films/intro/film.film.json");
    assert.equal(saved.body.delivery.video, "public/films/intro/intro.mp4");
    assert.equal(saved.body.delivery.stereo, "left-right");
    assert.deepEqual(await readFile(join(agent.projectsDir, id, "public/films/intro/intro.mp4")), mp4());
    const player = await readFile(join(agent.projectsDir, id, "public/films/intro/index.html"), "utf8");
    assert.match(player, /src="\.\/intro\.mp4"/);
    assert.deepEqual(
      saved.body.events.map((event: { filePath: string }) => event.filePath),
      ["public/films/intro/intro.mp4", "public/films/intro/film.film.json", "public/films/intro/index.html"],
    );
    const webmSaved = await saveFilm(
      id,
      webm(),
      { title: "../b c", projection: "flat", stereo: "mono" },
      "video/webm",
    );
    assert.equal(webmSaved.body.delivery.video, "public/films/bc/bc.webm");
    const list = await agent.call("GET", `/projects/${id}/films`);
    assert.deepEqual(
      list.body.films.map((film: { path: string }) => film.path),
      ["public/films/bc/film.film.json", "public/films/intro/film.film.json"],
    );
  });

  test("anything but an MP4 or WebM is refused", async () => {
    const { id } = await createProject(agent);
    const refused = await saveFilm(id, Buffer.from("<html>not a film</html>"), { title: "x" });
    assert.equal(refused.status, 400);
    assert.equal((await saveFilm(id, mp4(), "nope")).status, 400);
  });

  test("folder names keep letters, digits, - and _ only", () => {
    for (const [title, name] of [
      ["intro", "intro"],
      ["My film: take 2", "Myfilmtake2"],
      ["../..", "film"],
      ["", "film"],
      [42, "film"],
      ["a_b-c", "a_b-c"],
    ] as const) {
      assert.equal(filmFolderName(title), name, String(title));
    }
  });

  test("the Apple encoders are unavailable with a reason, or copy the film with a warning by the setting", async () => {
    const { id } = await createProject(agent);
    for (const path of ["/spatial-video/status", "/projected-video/status"]) {
      const status = (await agent.call("GET", path)).body;
      assert.equal(status.available, false);
      assert.ok(status.reason.length > 0);
    }
    const saved = await saveFilm(id, mp4(), {
      title: "intro",
      projection: "equirectangular-360",
      stereo: "mono",
    });
    const request = {
      source: saved.body.delivery.video,
      sourceRevision: saved.body.videoRevision,
      output: "public/films/intro/intro.360.mov",
      profile: "apmp-hevc",
      manifest: saved.body.path,
    };
    assert.equal((await agent.call("POST", `/projects/${id}/spatial-video`, request)).status, 409);
    await agent.call("POST", "/control/films", { appleEncoders: true });
    try {
      assert.equal((await agent.call("GET", "/projected-video/status")).body.available, true);
      const movie = await agent.call("POST", `/projects/${id}/spatial-video`, request);
      assert.equal(movie.body.output, "public/films/intro/intro.360.mov");
      assert.equal(movie.body.warnings.length, 1);
      assert.deepEqual(
        await readFile(join(agent.projectsDir, id, "public/films/intro/intro.360.mov")),
        mp4(),
      );
      const stale = await agent.call("POST", `/projects/${id}/spatial-video`, {
        ...request,
        sourceRevision: "old",
      });
      assert.equal(stale.status, 409);
    } finally {
      await agent.call("POST", "/control/films", { appleEncoders: false });
    }
  });
});

describe("timeline export", () => {
  const exportTimeline = (id: string, request: Record<string, unknown>, revision: string) =>
    agent.call("POST", `/projects/${id}/authoring/export`, { ...request, path: TAKE, revision });

  test("a single USD layer holds the transform samples and a camera per shot", async () => {
    const { id } = await createProject(agent);
    const revision = await savedTake(id);
    const answer = await exportTimeline(
      id,
      { output: "intro.usda", format: "usda", layout: "single", aspectRatio: 16 / 9 },
      revision,
    );
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.body.files, [{ path: "intro.usda" }]);
    const usda = await readFile(join(agent.projectsDir, id, "intro.usda"), "utf8");
    assert.equal(answer.body.bytes, Buffer.byteLength(usda));
    assert.match(usda, /^#usda 1\.0/);
    assert.match(usda, /def Xform "box_1"/);
    assert.match(usda, /30: \(1, 2, 3\)/);
    assert.match(usda, /def Camera "Shot_wide"/);
  });

  test("layers write an entry with two sublayers; a second export needs the first one's revision", async () => {
    const { id } = await createProject(agent);
    const revision = await savedTake(id);
    const request = { output: "exports/intro.usda", format: "usda", layout: "layers", aspectRatio: 2 };
    const first = await exportTimeline(id, request, revision);
    assert.deepEqual(
      first.body.files.map((file: { path: string }) => file.path),
      ["exports/intro.usda", "exports/intro.motion.usda", "exports/intro.cameras.usda"],
    );
    const entry = await readFile(join(agent.projectsDir, id, "exports/intro.usda"), "utf8");
    assert.match(entry, /subLayers = \[\s*@\.\/intro\.motion\.usda@,\s*@\.\/intro\.cameras\.usda@/);
    assert.equal((await exportTimeline(id, request, revision)).status, 409);
    const again = await exportTimeline(
      id,
      { ...request, outputRevision: first.body.outputRevision },
      revision,
    );
    assert.equal(again.status, 200);
  });

  test("OTIO holds the cuts and the audio clips; a stale take and the failure setting are refused", async () => {
    const { id } = await createProject(agent);
    const revision = await savedTake(id);
    const answer = await exportTimeline(id, { output: "intro.otio", format: "otio" }, revision);
    const otio = JSON.parse(await readFile(join(agent.projectsDir, id, "intro.otio"), "utf8"));
    assert.equal(answer.status, 200);
    const [cameras, audio] = otio.tracks.children;
    assert.deepEqual(
      cameras.children.map((item: { OTIO_SCHEMA: string }) => item.OTIO_SCHEMA),
      ["Gap.1", "Clip.2"],
    );
    assert.equal(cameras.children[1].source_range.duration.value, 30);
    assert.equal(audio.kind, "Audio");
    assert.equal(audio.children[1].media_references.DEFAULT_MEDIA.target_url, "sounds/theme.wav");
    assert.equal((await exportTimeline(id, { output: "b.otio", format: "otio" }, "old")).status, 409);
    assert.equal((await exportTimeline(id, { output: "x/b.otio", format: "otio" }, revision)).status, 400);
    await agent.call("POST", "/control/timeline-export", { failNext: "Disk full." });
    const failed = await exportTimeline(id, { output: "c.otio", format: "otio" }, revision);
    assert.equal(failed.body.error, "Disk full.");
    assert.equal((await exportTimeline(id, { output: "c.otio", format: "otio" }, revision)).status, 200);
  });
});

describe("film frames from the preview", () => {
  test("the preview page loads the frame renderer, which answers motion-render requests", async () => {
    const { id } = await createProject(agent);
    const url = (await agent.call("POST", `/projects/${id}/preview`, {})).body.url as string;
    try {
      assert.match(await (await fetch(url)).text(), /__quillmoor\/motion-render\.js/);
      const script = await fetch(`${url}__quillmoor/motion-render.js`);
      assert.match(script.headers.get("content-type") ?? "", /javascript/);
      assert.match(await script.text(), /motion-rendered/);
    } finally {
      await agent.call("DELETE", `/projects/${id}/preview`);
    }
  });
});
