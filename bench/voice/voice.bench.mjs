// Voice in Chromium on the built page with the stand-in agent and a fake microphone:
// - a reply's `text` event reaching the page to the first sound of it, with speech answered in
//   150 ms (target under 400 ms);
// - dictation stopped to the text in the composer, with a transcription of 300 ms (target under
//   500 ms).
import { rm } from "node:fs/promises";
import { openApp, startPageServer, startStandinAgent } from "../../app/e2e/support/index.mjs";
import { audioScene, fakeMicrophone, sceneDir } from "../../app/e2e/voice/audioScenes.mjs";
import {
  createProject,
  launchGateGone,
  machineNote,
  pageDir,
  reportTimes,
  requireBuiltPage,
  viewport,
} from "../page/measure.mjs";

const rounds = 8;
requireBuiltPage();

/** Runs in the page: stamps each run `text` event as it arrives and each first sound. */
function stampVoice() {
  window.__stamps = { texts: [], sounds: [] };
  const Native = window.EventSource;
  window.EventSource = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener("text", () => window.__stamps.texts.push(performance.now()));
    }
  };
  // The page's audio elements are not in the document: listen at each one as it starts.
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    this.addEventListener("playing", () => window.__stamps.sounds.push(performance.now()), { once: true });
    return play.call(this);
  };
}

const server = await startPageServer(pageDir);
const agent = await startStandinAgent({ pageOrigin: server.origin, speed: 20 });
const dir = await sceneDir();
const control = (settings) =>
  agent.call("/control/voice", {
    method: "POST",
    body: JSON.stringify(settings),
  });

async function open(wav, path) {
  const app = await openApp(server.origin, {
    path,
    viewport,
    args: fakeMicrophone(wav).map((flag) => flag.replace(/%noloop$/, "")),
    shell: {
      sidecar: agent.sidecar,
      secrets: { "voice.elevenlabs": "el-key" },
    },
    prepare: async (context) => {
      await context.addInitScript(() => localStorage.setItem("quillmoor.voice", '{"provider":"elevenlabs"}'));
      await context.addInitScript(stampVoice);
    },
  });
  await launchGateGone(app.page);
  return app;
}

async function replyToFirstSound() {
  await control({ speakDelayMs: 150, transcribeDelayMs: 0 });
  const silence = await audioScene(dir, "silence", [2]);
  const times = [];
  for (let round = 0; round < rounds; round++) {
    const id = await createProject(agent, `Talk ${round}`);
    const app = await open(silence, `/projects/${id}`);
    const { page } = app;
    // The agent panel hears the toggle once it is shown.
    const composer = page.getByPlaceholder("What should we build?");
    await composer.waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event("quillmoor-voice-toggle")));
    await page.getByRole("button", { name: "End the conversation" }).first().waitFor();
    await composer.fill("Add a floor [hang-approval]");
    await composer.press("Enter");
    await page.waitForFunction(
      () => window.__stamps.sounds.length > 0 && window.__stamps.texts.length > 0,
      null,
      {
        timeout: 30_000,
      },
    );
    times.push(await page.evaluate(() => window.__stamps.sounds[0] - window.__stamps.texts[0]));
    await app.close();
  }
  reportTimes("reply text event to first sound (speech answered in 150 ms)", times, 400);
}

async function dictationToComposer() {
  await control({
    speakDelayMs: 0,
    transcribeDelayMs: 300,
    transcripts: Array(rounds).fill("make the floor blue"),
  });
  const speech = await audioScene(dir, "speech", ["Make the floor blue", 0.2]);
  const id = await createProject(agent, "Dictation");
  const app = await open(speech, `/projects/${id}`);
  const { page } = app;
  const times = [];
  for (let round = 0; round < rounds; round++) {
    await page.getByRole("button", { name: "Speak your request" }).click();
    await page.getByRole("button", { name: /^Listening\./ }).waitFor();
    await page.waitForTimeout(1500);
    times.push(
      await page.evaluate(
        () =>
          new Promise((resolve) => {
            const composer = document.querySelector("textarea");
            const before = composer.value;
            const start = performance.now();
            document.querySelector('button[title^="Listening."]').click();
            const check = () =>
              composer.value !== before ? resolve(performance.now() - start) : requestAnimationFrame(check);
            requestAnimationFrame(check);
          }),
      ),
    );
  }
  await app.close();
  reportTimes("dictation stop to composer text (transcription in 300 ms)", times, 500);
}

try {
  console.log(machineNote());
  await replyToFirstSound();
  await dictationToComposer();
} finally {
  await agent.close();
  await server.close();
  await rm(dir, { recursive: true, force: true });
}
