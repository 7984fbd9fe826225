// Films in the real window, through the film panel as a user drives it: a 10 s 1080p30 MP4 from the
// preview's frames (answered at once by the preview's film-frame script; goal under 20 s; frames/s,
// bytes/s and the web process's memory from /proc), without sound and with a sound clip (AAC); and
// a 5-minute 192 kbit/s MP3 added as a clip, from the press on "Add at playhead" to its waveform
// drawn (goal under 3 s). Several runs of each, best and median, with the machine's load.
//   node bench/films/window.bench.mjs <path of the quillmoor executable> <artifacts folder>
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

const filmRuns = 2;
const soundFilmRuns = 1;
const waveformRuns = 3;
const frames = 300;
const filmGoalMs = 20_000;
const waveformGoalMs = 3000;
// A busy machine stretches an export to minutes; the progress is printed meanwhile.
const exportLimitMs = 900_000;
const progressEveryMs = 30_000;
// One MP3 per waveform run, each with its own title: the panel keeps the decode of a file (by its
// bytes) for a while after its clip goes, so adding the same bytes again would not decode them.
const mp3Paths = Array.from({ length: waveformRuns }, (_, i) => `public/sound/five-minutes-${i + 1}.mp3`);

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
        Number(status.match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0) * 1024;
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
    for (const { rss } of webProcessMemory(driverPid)) largest = Math.max(largest, rss);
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
      .inPage(`arguments[0](document.querySelector('${filmPanel} progress')?.parentElement.textContent);`)
      .then((text) => console.log(`# ${text ?? "no export running"}, ${machineNote()}`))
      .catch(() => {});
  }, progressEveryMs);
  const outcome = await exportFilm(session, exportLimitMs).finally(() => clearInterval(progress));
  const largestRss = stopSampling();
  assert.equal(outcome.alert, undefined, `refused: ${outcome.alert}`);
  const marks = await readMarks(session, ["rendering", "encoded", "saved"], 10_000);
  return { ...marks, bytes: await filmBytes(session), name: outcome.name, largestRss };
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
    placed: { expression: `document.querySelector('[aria-label="Mute ${name}"]')` },
    drawn: {
      expression: `document.querySelector('svg[aria-label="Waveform of ${name}"]')`,
      painted: true,
    },
  });
  await pressButton(session, "Add at playhead");
  return readMarks(session, ["placed", "drawn"], 60_000);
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
      files: Object.fromEntries(mp3Paths.map((path) => [path, fiveMinuteMp3(basename(path))])),
    });
    await setField(session, "Playback end frame", frames - 1);
    await setField(session, "Playback start frame", 0);
    await setField(session, "Export resolution", 1);
    const projectFolder = join(projects, id);
    const lastClip = basename(mp3Paths.at(-1));

    await check("5-minute MP3 to its waveform", async () => {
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
      }
      await keepScreenshot(session, artifacts, "bench-films-waveform.png");
      const { best, median } = summary(drawn);
      console.log(
        `5-minute MP3 to waveform in the window: best ${best.toFixed(0)} ms, median ${median.toFixed(0)} ms over ${drawn.length} runs ` +
          `(goal under ${waveformGoalMs} ms: ${verdict(median < waveformGoalMs)}), ${machineNote()}`,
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
    await check("10 s 1080p30 MP4 without sound", async () => {
      await toggleClip("Mute", "Unmute");
      await filmFigures(
        session,
        "10 s 1080p30 MP4 in the window",
        filmRuns,
        filmChecker(projectFolder, false),
      );
    });
    await check("10 s 1080p30 MP4 with the MP3 as its sound", async () => {
      await toggleClip("Unmute", "Mute");
      await filmFigures(
        session,
        "10 s 1080p30 MP4 with AAC sound in the window",
        soundFilmRuns,
        filmChecker(projectFolder, true),
      );
    });
  },
);
