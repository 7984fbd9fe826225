// Films in the real window, through the film panel as a user drives it: a 10 s 1080p30 MP4 from the
// preview's frames (answered at once by the preview's film-frame script; goal under 20 s; frames/s,
// bytes/s and the web process's memory from /proc), without sound and with a sound clip (AAC); and
// a 5-minute 192 kbit/s MP3 added as a clip, from the press on "Add at playhead" to its waveform
// drawn (goal under 3 s), each run followed by a bare decodeAudioData of the same bytes in the same
// page (the floor under that goal). Several runs of each, best and median, with the machine's load.
//   node bench/films/window.bench.mjs <path of the quillmoor executable> <artifacts folder>
// FILMS_WINDOW_PARTS (comma-separated, default all) picks among waveform, film, film-trace (one
// silent export split into its steps per frame) and sound-film.
import { readFileSync, readdirSync } from "node:fs";
import { basename, join } from "node:path";
import assert from "node:assert/strict";

import { probe } from "../../app/e2e/films/media.mjs";
import { bounceTake, TAKE } from "../../app/e2e/motion-extras/fixtures.mjs";
import {
  exportFilm,
  filmBytes,
  filmLink,
  filmPanel,
  openTakeWorkspace,
  setField,
} from "../../shell/tests/window/films.mjs";
import { descendantsOf } from "../../shell/tests/window/processes.mjs";
import {
  keepScreenshot,
  pointerClick,
  pressButton,
  runWindowTest,
  startWindowSession,
  waitInPage,
} from "../../shell/tests/window/webdriver.mjs";
import { machineNote, summary, verdict } from "../support/figures.mjs";
import { fiveMinuteMp3 } from "./sound.mjs";
import { armFilmTrace, readFilmTrace } from "./trace.mjs";

const filmRuns = 2;
const soundFilmRuns = 1;
const traceRuns = 1;
const waveformRuns = 3;
const frames = 300;
const filmGoalMs = 20_000;
const waveformGoalMs = 3000;
// A busy machine stretches an export to minutes; the progress is printed meanwhile.
const exportLimitMs = 900_000;
const progressEveryMs = 30_000;
// One MP3 per waveform run, each with its own title: the panel keeps the decode of a file (by its
// bytes) for a while after its clip goes, so adding the same bytes again would not decode them.
const parts = new Set(
  (
    process.env.FILMS_WINDOW_PARTS ?? "waveform,film,film-trace,sound-film"
  ).split(","),
);
const mp3Paths = Array.from(
  { length: waveformRuns },
  (_, i) => `public/sound/five-minutes-${i + 1}.mp3`,
);

/**
 * Watches the page from its next click on: each mark of `marks` ({name: {expression, painted}})
 * records, in ms after that click, the first change of the page after which its expression holds
 * (with `painted`, the animation frame that draws that change). `readMarks` collects them.
 */
function armMarks({ inPage }, marks) {
  const list = Object.entries(marks)
    .map(
      ([name, { expression, painted = false }]) =>
        `[${JSON.stringify(name)}, () => (${expression}), ${painted}]`,
    )
    .join(",\n");
  return inPage(`const done = arguments[arguments.length - 1];
    const pending = [${list}];
    const marks = (window.__benchMarks = {});
    let start;
    const look = () => {
      if (start === undefined) return;
      const now = performance.now();
      for (const entry of [...pending]) {
        const [name, holds, painted] = entry;
        let held = false;
        try { held = holds(); } catch {}
        if (!held) continue;
        pending.splice(pending.indexOf(entry), 1);
        if (painted) requestAnimationFrame((drawn) => { marks[name] = drawn - start; });
        else marks[name] = now - start;
      }
      if (pending.length === 0) observer.disconnect();
    };
    const observer = new MutationObserver(look);
    observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    // The click's own changes come after it: what holds at the click itself does not count.
    addEventListener("click", () => { start = performance.now(); }, { capture: true, once: true });
    done();`);
}

const readMarks = (session, names, ms = 240_000) =>
  waitInPage(
    session,
    `(() => { const marks = window.__benchMarks; return ${JSON.stringify(names)}.every((n) => n in marks) && marks; })()`,
    `the marks ${names.join(", ")}`,
    ms,
  );

/** Resident and peak resident memory (VmRSS, VmHWM, bytes) of each web process the driver's window started. */
function webProcessMemory(driverPid) {
  const found = [];
  for (const process of descendantsOf(driverPid)) {
    if (basename(process.exe) !== "WebKitWebProcess") continue;
    try {
      const status = readFileSync(`/proc/${process.pid}/status`, "utf8");
      const kib = (field) =>
        Number(
          status.match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0,
        ) * 1024;
      found.push({ pid: process.pid, rss: kib("VmRSS"), peak: kib("VmHWM") });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

/** Samples the web processes' resident memory every 250 ms until stopped; answers the largest seen. */
function memorySampler(driverPid) {
  let largest = 0;
  const sample = () => {
    for (const { rss } of webProcessMemory(driverPid))
      largest = Math.max(largest, rss);
  };
  sample();
  const timer = setInterval(sample, 250);
  return () => {
    clearInterval(timer);
    sample();
    return largest;
  };
}

const mb = (bytes) => (bytes / 1e6).toFixed(1);
const seconds = (ms) => (ms / 1000).toFixed(1);

/** One export pressed in the panel and timed from the press: to its frames rendering, the film encoded and saved. */
async function timedExport(session) {
  await armMarks(session, {
    rendering: {
      expression: `document.querySelector('${filmPanel}').textContent.includes("Rendering frames…")`,
    },
    encoded: {
      expression: `document.querySelector('${filmPanel}').textContent.includes("Saving film to project…")`,
    },
    saved: { expression: filmLink },
  });
  const stopSampling = memorySampler(session.driverPid);
  const progress = setInterval(() => {
    session
      .inPage(
        `arguments[0](document.querySelector('${filmPanel} progress')?.parentElement.textContent);`,
      )
      .then((text) =>
        console.log(`# ${text ?? "no export running"}, ${machineNote()}`),
      )
      .catch(() => {});
  }, progressEveryMs);
  const outcome = await exportFilm(session, exportLimitMs).finally(() =>
    clearInterval(progress),
  );
  const largestRss = stopSampling();
  assert.equal(outcome.alert, undefined, `refused: ${outcome.alert}`);
  const marks = await readMarks(
    session,
    ["rendering", "encoded", "saved"],
    10_000,
  );
  return {
    ...marks,
    bytes: await filmBytes(session),
    name: outcome.name,
    largestRss,
  };
}

/** Runs `count` exports and prints each and their best and median, with `label`. */
async function filmFigures(session, label, count, checkFilm) {
  const runs = [];
  for (let run = 1; run <= count; run += 1) {
    const film = await timedExport(session);
    if (run === 1) await checkFilm(film);
    const secondsEncoding = film.encoded / 1000;
    const peaks = webProcessMemory(session.driverPid).map(({ peak }) => peak);
    console.log(
      `${label}, run ${run}: encoded ${seconds(film.encoded)} s after the press (frames from ${seconds(film.rendering)} s, ` +
        `saved in the project at ${seconds(film.saved)} s), ` +
        `${(frames / secondsEncoding).toFixed(1)} frames/s, ${(film.bytes / 1e6).toFixed(2)} MB (${(film.bytes / secondsEncoding / 1e3).toFixed(1)} kB/s), ` +
        `web process resident ${mb(film.largestRss)} MB at most while exporting, peak ever ${peaks.length ? mb(Math.max(...peaks)) : "?"} MB ` +
        `(${peaks.length} web process(es)), ${machineNote()}`,
    );
    runs.push(film.encoded);
  }
  const { best, median } = summary(runs);
  console.log(
    `${label}: best ${seconds(best)} s, median ${seconds(median)} s over ${runs.length} runs ` +
      `(goal under ${seconds(filmGoalMs)} s: ${verdict(median < filmGoalMs)}), ${machineNote()}`,
  );
}

/** The panel's saved film in the project, read back: 300 frames of 1920 × 1080 H.264, and AAC when `sound`. */
const filmChecker = (projectFolder, sound) => async (film) => {
  const folder = join(projectFolder, "public/films");
  const path = readdirSync(folder, { recursive: true })
    .map((name) => join(folder, name))
    .find((name) => basename(name) === film.name);
  assert.ok(path, `no ${film.name} in ${folder}`);
  const read = await probe(path);
  assert.equal(read.video.codec_name, "h264");
  assert.deepEqual([read.video.width, read.video.height], [1920, 1080]);
  assert.equal(Number(read.video.nb_read_frames), frames);
  assert.equal(read.audio?.codec_name, sound ? "aac" : undefined);
};

/** Adds the MP3 `path` at frame 0 and times it from the press to the clip placed and its waveform drawn. */
async function timedWaveform(session, path) {
  const name = basename(path);
  await setField(session, "Project audio file", path);
  await setField(session, "Current frame", 0);
  await armMarks(session, {
    placed: {
      expression: `document.querySelector('[aria-label="Mute ${name}"]')`,
    },
    drawn: {
      expression: `document.querySelector('svg[aria-label="Waveform of ${name}"]')`,
      painted: true,
    },
  });
  await pressButton(session, "Add at playhead");
  return readMarks(session, ["placed", "drawn"], 60_000);
}

/** Hands `bytes` to the page as `window.__benchAudio` (an ArrayBuffer), in base64 pieces. */
async function bytesInPage(session, bytes) {
  await session.inPage(`window.__benchAudioParts = []; arguments[0]();`);
  const piece = 1 << 20;
  for (let at = 0; at < bytes.length; at += piece) {
    await session.inPage(
      `window.__benchAudioParts.push(arguments[0]); arguments[1]();`,
      bytes.subarray(at, at + piece).toString("base64"),
    );
  }
  await session.inPage(`const parts = window.__benchAudioParts.map((text) =>
      Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
    const all = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
    let at = 0;
    for (const part of parts) { all.set(part, at); at += part.length; }
    window.__benchAudio = all.buffer;
    delete window.__benchAudioParts;
    arguments[0]();`);
}

/**
 * The pieces of getting a waveform, each alone on the page's `__benchAudio`: decodeAudioData in a
 * default context (and that context's making) and in one at the other of 44.1 and 48 kHz, a
 * blob's copy of the bytes, their SHA-256, and the 128 peaks of the decoded buffer. Answers ms per
 * piece and the default context's rate.
 */
async function bareDecode(session) {
  await session.inPage(`const done = arguments[arguments.length - 1];
    window.__benchPieces = undefined;
    (async () => {
      const bytes = window.__benchAudio;
      const timed = async (step) => {
        const start = performance.now();
        const value = await step();
        return [performance.now() - start, value];
      };
      const decodeIn = async (options) => {
        const made = performance.now();
        const context = new AudioContext(options);
        const making = performance.now() - made;
        try {
          const [ms, buffer] = await timed(() => context.decodeAudioData(bytes.slice(0)));
          return { ms, making, buffer, rate: context.sampleRate };
        } finally {
          await context.close();
        }
      };
      const standard = await decodeIn(undefined);
      const otherRate = standard.rate === 44100 ? 48000 : 44100;
      const other = await decodeIn({ sampleRate: otherRate });
      const [copy] = await timed(() => new Blob([bytes]).arrayBuffer());
      const [digest] = await timed(() => crypto.subtle.digest("SHA-256", bytes));
      const [peaks] = await timed(() => {
        const buffer = standard.buffer;
        const n = buffer.length;
        const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
        return Array.from({ length: 128 }, (_, r) => {
          const from = Math.floor((r * n) / 128);
          const to = Math.min(n, Math.max(from + 1, Math.floor(((r + 1) * n) / 128)));
          let peak = 0;
          for (const data of channels) for (let i = from; i < to; i += 1) peak = Math.max(peak, Math.abs(data[i]));
          return peak;
        });
      });
      return { standard: standard.ms, making: standard.making, rate: standard.rate, otherRate, other: other.ms, copy, digest, peaks };
    })().then(
      (pieces) => { window.__benchPieces = pieces; },
      (error) => { window.__benchPieces = { error: String(error) }; },
    );
    done();`);
  return waitInPage(
    session,
    "window.__benchPieces",
    "the bare decode",
    240_000,
  );
}

await runWindowTest(
  "bench_films_window",
  { seconds: 1800 },
  async ({ executable, artifacts, home, env, check, onTeardown }) => {
    const projects = join(home, "projects");
    env.QUILLMOOR_PROJECTS_ROOT = projects;
    const session = await startWindowSession(executable, env);
    onTeardown(() => session.close());

    const id = await openTakeWorkspace(session, projects, "Film bench", {
      takePath: TAKE,
      document: { ...bounceTake, durationFrames: frames },
      files: Object.fromEntries(
        mp3Paths.map((path) => [path, fiveMinuteMp3(basename(path))]),
      ),
    });
    await setField(session, "Playback end frame", frames - 1);
    await setField(session, "Playback start frame", 0);
    await setField(session, "Export resolution", 1);
    const projectFolder = join(projects, id);
    const lastClip = basename(mp3Paths.at(-1));

    if (parts.has("waveform"))
      await check("5-minute MP3 to its waveform", async () => {
        await bytesInPage(session, fiveMinuteMp3("bare"));
        const bare = [];
        await waitInPage(
          session,
          `${JSON.stringify(mp3Paths)}.every((path) =>
          [...document.querySelectorAll('[aria-label="Project audio file"] option')].some((o) => o.value === path))`,
          "the MP3s among the project's audio files",
        );
        const drawn = [];
        for (const [index, path] of mp3Paths.entries()) {
          if (index > 0) {
            const previous = basename(mp3Paths[index - 1]);
            await pressButton(session, `Remove ${previous}`);
            await waitInPage(
              session,
              `!document.querySelector('[aria-label="Mute ${previous}"]')`,
              "the previous clip removed",
            );
          }
          const marks = await timedWaveform(session, path);
          console.log(
            `5-minute 192 kbit/s MP3 to waveform in the window, run ${index + 1}: clip placed ${marks.placed.toFixed(0)} ms, ` +
              `waveform drawn ${marks.drawn.toFixed(0)} ms after the press, ${machineNote()}`,
          );
          drawn.push(marks.drawn);
          const pieces = await bareDecode(session);
          assert.equal(pieces.error, undefined, pieces.error);
          console.log(
            `the same MP3's bytes alone, run ${index + 1}: decodeAudioData ${pieces.standard.toFixed(0)} ms at the ` +
              `default ${pieces.rate} Hz (the context made in ${pieces.making.toFixed(0)} ms), ${pieces.other.toFixed(0)} ms at ${pieces.otherRate} Hz; ` +
              `blob copy ${pieces.copy.toFixed(0)} ms, SHA-256 ${pieces.digest.toFixed(0)} ms, peaks ${pieces.peaks.toFixed(0)} ms, ` +
              machineNote(),
          );
          bare.push(pieces.standard);
        }
        await keepScreenshot(session, artifacts, "bench-films-waveform.png");
        const { best, median } = summary(drawn);
        console.log(
          `5-minute MP3 to waveform in the window: best ${best.toFixed(0)} ms, median ${median.toFixed(0)} ms over ${drawn.length} runs ` +
            `(goal under ${waveformGoalMs} ms: ${verdict(median < waveformGoalMs)}), ${machineNote()}`,
        );
        const floor = summary(bare);
        console.log(
          `decodeAudioData alone of that MP3 in the window: best ${floor.best.toFixed(0)} ms, median ${floor.median.toFixed(0)} ms, ${machineNote()}`,
        );
      });

    // The last run's clip covers the whole range: muted, the film has no sound; heard, it has.
    const toggleClip = async (from, to) => {
      await pointerClick(session, `[aria-label="${from} ${lastClip}"]`);
      await waitInPage(
        session,
        `document.querySelector('[aria-label="${to} ${lastClip}"]')`,
        `the clip ${to}d`,
      );
    };
    // Without the waveform part there is no clip, and every film is silent.
    let muted = !parts.has("waveform");
    const mute = async () => {
      if (!muted) await toggleClip("Mute", "Unmute");
      muted = true;
    };
    if (parts.has("film"))
      await check("10 s 1080p30 MP4 without sound", async () => {
        await mute();
        await filmFigures(
          session,
          "10 s 1080p30 MP4 in the window",
          filmRuns,
          filmChecker(projectFolder, false),
        );
      });
    if (parts.has("film-trace"))
      await check(
        "10 s 1080p30 MP4 without sound, split per frame",
        async () => {
          await mute();
          for (let run = 1; run <= traceRuns; run += 1) {
            await armFilmTrace(session);
            const film = await timedExport(session);
            const lines = await readFilmTrace(session);
            console.log(
              `10 s 1080p30 MP4 in the window, traced, run ${run}: encoded ${seconds(film.encoded)} s after the press, ` +
                `${(frames / (film.encoded / 1000)).toFixed(1)} frames/s, ${machineNote()}`,
            );
            for (const line of lines) console.log(`  ${line}`);
          }
        },
      );
    if (parts.has("sound-film"))
      await check("10 s 1080p30 MP4 with the MP3 as its sound", async () => {
        if (muted) await toggleClip("Unmute", "Mute");
        await filmFigures(
          session,
          "10 s 1080p30 MP4 with AAC sound in the window",
          soundFilmRuns,
          filmChecker(projectFolder, true),
        );
      });
  },
);
