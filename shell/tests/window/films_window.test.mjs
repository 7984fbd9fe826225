// Films in the real window: what its encoders can do, a one-second MP4 with sound and a 360 film
// saved through the shell's downloads (read back with ffprobe), a second download of the same film
// under a free name, and the page's plain refusal when the window has no encoder for a codec.
//   node films_window.test.mjs <path of the quillmoor executable> <artifacts folder>
import { execFile } from "node:child_process";
import { readdirSync, readFileSync, statSync, existsSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import assert from "node:assert/strict";

import {
  runWindowTest,
  sleep,
  startWindowSession,
  keepScreenshot,
} from "./webdriver.mjs";
import { clickFound } from "./project.mjs";
import {
  exportFilm,
  filmBytes,
  filmLink as link,
  openTakeWorkspace,
  setField,
} from "./films.mjs";
import {
  probe,
  sideData,
  TONE,
  toneClip,
  toneWav,
} from "../../../app/e2e/films/media.mjs";
import { bounceTake, TAKE } from "../../../app/e2e/motion-extras/fixtures.mjs";

const aacFrameSeconds = 1024 / 48000;

/** What the window's encoders accept, asked the way the page asks (its media framework started first). */
const encoderSupport = ({ inPage }) =>
  inPage(`const done = arguments[arguments.length - 1];
    document.createElement("video").canPlayType("video/mp4");
    const video = (codec) => typeof VideoEncoder === "undefined" ? false :
      VideoEncoder.isConfigSupported({ codec, width: 1280, height: 720, bitrate: 8000000, framerate: 30 })
        .then((answer) => answer.supported === true, () => false);
    const audio = (codec) => typeof AudioEncoder === "undefined" ? false :
      AudioEncoder.isConfigSupported({ codec, sampleRate: 48000, numberOfChannels: 2, bitrate: 192000 })
        .then((answer) => answer.supported === true, () => false);
    (async () => ({
      h264: await video("avc1.42001f"),
      vp8: await video("vp8"),
      vp9: await video("vp09.00.10.08"),
      aac: await audio("mp4a.40.2"),
      opus: await audio("opus"),
      mediaRecorder: typeof MediaRecorder !== "undefined",
    }))().then(done, (error) => done({ failed: String(error) }));`);

/** Clicks the download link and waits until a new file of `bytes` is whole in `folder`; answers its name. */
async function download(session, folder, bytes) {
  const before = existsSync(folder) ? readdirSync(folder) : [];
  await clickFound(session, link);
  for (let attempt = 0; attempt < 600; attempt += 1) {
    const added = (existsSync(folder) ? readdirSync(folder) : []).filter(
      (name) => !before.includes(name),
    );
    if (added.length === 1 && statSync(join(folder, added[0])).size === bytes)
      return added[0];
    await sleep(100);
  }
  throw new Error(`no download of ${bytes} bytes in ${folder}`);
}

/** The presentation times of one stream's packets, in order. */
async function packetTimes(path, stream) {
  const { stdout } = await promisify(execFile)("ffprobe", [
    ...[
      "-v",
      "error",
      "-select_streams",
      stream,
      "-show_entries",
      "packet=pts_time",
    ],
    ...["-of", "json", path],
  ]);
  return JSON.parse(stdout).packets.map((packet) => Number(packet.pts_time));
}

await runWindowTest(
  "window_films",
  { seconds: 560 },
  async ({ executable, artifacts, home, env, check, onTeardown }) => {
    const projects = join(home, "projects");
    env.QUILLMOOR_PROJECTS_ROOT = projects;
    const downloads = join(home, "Downloads");
    const session = await startWindowSession(executable, env);
    onTeardown(() => session.close());
    const shot = (name) => keepScreenshot(session, artifacts, name);

    await openTakeWorkspace(session, projects, "Window film", {
      takePath: TAKE,
      document: { ...bounceTake, audio: [toneClip] },
      files: { [TONE]: toneWav(2) },
    });
    await setField(session, "Playback end frame", 29);
    await setField(session, "Playback start frame", 0);

    await check(
      "the window's encoders: H.264, VP8/VP9, AAC and Opus",
      async () => {
        const support = await encoderSupport(session);
        console.log(`# encoders in the window: ${JSON.stringify(support)}`);
        const { mediaRecorder, ...codecs } = support;
        assert.equal(typeof mediaRecorder, "boolean");
        assert.deepEqual(codecs, {
          h264: true,
          vp8: true,
          vp9: true,
          aac: true,
          opus: true,
        });
      },
    );

    await check(
      "a 1 s 1280 × 720 MP4 with sound: h264 + aac, 30 frames, audio stamped to 1 s",
      async () => {
        const outcome = await exportFilm(session);
        await shot("window-films-mp4.png");
        assert.equal(outcome.alert, undefined, `refused: ${outcome.alert}`);
        const name = await download(
          session,
          downloads,
          await filmBytes(session),
        );
        assert.match(name, /\.mp4$/);
        const path = join(downloads, name);
        const film = await probe(path);
        assert.equal(film.video.codec_name, "h264");
        assert.deepEqual([film.video.width, film.video.height], [1280, 720]);
        assert.equal(Number(film.video.nb_read_frames), 30);
        assert.equal(film.audio?.codec_name, "aac");
        assert.deepEqual(sideData(film.video), []);
        const times = await packetTimes(path, "a:0");
        assert.ok(times.length > 1, `${times.length} audio packets`);
        for (let i = 1; i < times.length; i += 1)
          assert.ok(
            times[i] > times[i - 1],
            `audio packet ${i} at ${times[i]} s after ${times[i - 1]} s`,
          );
        const seconds = Number(film.audio.duration);
        assert.ok(
          Math.abs(seconds - 1) <= aacFrameSeconds,
          `audio lasts ${seconds} s`,
        );
      },
    );

    await check(
      "a 360 film carries its layout; a second download takes a free name",
      async () => {
        await setField(session, "Playback end frame", 4);
        await setField(session, "Film delivery format", "360");
        const outcome = await exportFilm(session);
        assert.equal(outcome.alert, undefined, `refused: ${outcome.alert}`);
        const bytes = await filmBytes(session);
        const first = await download(session, downloads, bytes);
        const second = await download(session, downloads, bytes);
        // The suggested name is taken twice now: the second copy gets its next free number.
        const suggested = outcome.name.replace(/\.mp4$/, "");
        const number = (name) => Number(name.slice(suggested.length).match(/^ \((\d+)\)\.mp4$/)?.[1] ?? 0);
        assert.ok(first.startsWith(suggested) && second.startsWith(suggested), `${first}, ${second}`);
        assert.equal(number(second), number(first) + 1, `${first}, ${second}`);
        assert.deepEqual(
          readFileSync(join(downloads, second)),
          readFileSync(join(downloads, first)),
        );
        const sphere = await probe(join(downloads, first));
        assert.deepEqual(
          [sphere.video.width, sphere.video.height],
          [2048, 1024],
        );
        assert.equal(Number(sphere.video.nb_read_frames), 5);
        assert.deepEqual(sideData(sphere.video), [
          { side_data_type: "Stereo 3D", type: "2D" },
          {
            side_data_type: "Spherical Mapping",
            projection: "equirectangular",
          },
        ]);
        await shot("window-films-360.png");
      },
    );

    await check(
      "without an encoder for a codec the page says so and saves nothing",
      async () => {
        await setField(session, "Film delivery format", "mp4");
        const hidden = [
          [
            "AudioEncoder",
            "This browser cannot encode AAC audio. Use the desktop app or choose a supported format.",
          ],
          [
            "VideoEncoder",
            "Video encoding is unavailable in this browser. Open Quillmoor in a browser with WebCodecs support.",
          ],
        ];
        for (const [encoder, text] of hidden) {
          await session.inPage(
            `const done = arguments[arguments.length - 1];
        window.__hiddenEncoder = [arguments[0], window[arguments[0]]];
        window[arguments[0]] = undefined;
        done();`,
            encoder,
          );
          try {
            const before = readdirSync(downloads);
            const outcome = await exportFilm(session);
            assert.equal(outcome.alert, text);
            assert.equal(
              await session.inPage(`arguments[0](${link} === null);`),
              true,
            );
            assert.deepEqual(readdirSync(downloads), before);
          } finally {
            await session.inPage(`const done = arguments[arguments.length - 1];
          window[window.__hiddenEncoder[0]] = window.__hiddenEncoder[1];
          done();`);
          }
        }
        await shot("window-films-no-encoder.png");
      },
    );
  },
);
