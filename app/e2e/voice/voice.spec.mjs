// Voice end to end in Chromium: a fake microphone playing made-up speech, the fake shell's vault
// holding the ElevenLabs key, and the stand-in agent transcribing by script and speaking in WAV.
/* global Event, HTMLMediaElement, localStorage, MediaRecorder -- in the page */
import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import { after, before, describe, it } from "node:test";
import {
  eventually,
  openDesktopApp,
  screenshot,
  startPageServer,
  startStandinAgent,
} from "../support/index.mjs";
import { audioScene, fakeMicrophone, sceneDir } from "./audioScenes.mjs";

const timeout = 180_000;
const viewport = { width: 1440, height: 900 };
const nothingHeard = "Nothing was heard. Try again a little closer to the microphone.";
const approvalLine = "I need your OK before I go on. It's on the screen.";

let server;
let agent;
let dir;

before(async () => {
  server = await startPageServer();
  agent = await startStandinAgent({ pageOrigin: server.origin, speed: 4 });
  dir = await sceneDir();
});

after(async () => {
  await agent?.close();
  await server?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

const control = (settings) =>
  agent.call("/control/voice", {
    method: "POST",
    body: JSON.stringify({
      clear: true,
      transcripts: [],
      speakDelayMs: 0,
      transcribeDelayMs: 0,
      ...settings,
    }),
  });
const records = () => agent.call("/control/voice");

async function createProject(name) {
  const project = await agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name, template: "react-xr-developer" }),
  });
  return project.id;
}

/**
 * A browser whose microphone plays `wav` once, as the desktop app with the ElevenLabs key in its
 * vault; every talk state the panel announces is kept in `window.__voiceStates`.
 */
function openWithMicrophone(wav, path, { secrets = { "voice.elevenlabs": "el-key" }, voice } = {}) {
  return openDesktopApp(server.origin, {
    path,
    viewport,
    args: fakeMicrophone(wav),
    shell: { sidecar: agent.sidecar, secrets },
    prepare: (context) =>
      context.addInitScript((settings) => {
        try {
          if (settings) localStorage.setItem("quillmoor.voice", JSON.stringify(settings));
        } catch {
          // A document without storage of its own (a blank page) needs no setting.
        }
        window.__voiceStates = [];
        window.addEventListener("quillmoor-voice-state", (event) => window.__voiceStates.push(event.detail));
        // The newest take: when its recorder started and how many bytes it has handed over.
        const start = MediaRecorder.prototype.start;
        MediaRecorder.prototype.start = function (...args) {
          const take = { startedAt: Date.now(), bytes: 0 };
          window.__take = take;
          this.addEventListener("dataavailable", (event) => (take.bytes += event.data.size));
          return start.apply(this, args);
        };
      }, voice ?? null),
  });
}

/** Waits until the take is one the page sends when stopped: past its shortest length and size. */
function takeLongEnough(page) {
  return page.waitForFunction(
    ({ bytes, ms }) =>
      window.__take && window.__take.bytes >= bytes && Date.now() - window.__take.startedAt >= ms,
    // The page's `smallestTakeBytes` and `shortestTakeMs`.
    { bytes: 1000, ms: 400 },
    { timeout: 60_000 },
  );
}

/** Waits until the listening button's level meter has shown speech and then a run of quiet. */
async function speechHeardAndOver(page) {
  await page.evaluate(() => (window.__meter = { heard: false, quiet: 0 }));
  await page.waitForFunction(
    () => {
      const ring = document.querySelector('button[title^="Listening."] > span[aria-hidden="true"]');
      if (!ring) return false;
      // The ring's opacity is 0.25 + 0.75 × the level.
      const level = (Number(ring.style.opacity) - 0.25) / 0.75;
      const meter = window.__meter;
      if (level > 0.5) meter.heard = true;
      meter.quiet = level < 0.02 ? meter.quiet + 1 : 0;
      return meter.heard && meter.quiet >= 10;
    },
    null,
    { polling: "raf", timeout: 60_000 },
  );
}

async function waitForRecords(check, what) {
  // The stand-in's records follow the fake microphone's real-time speech, on a busy machine late.
  for (const end = Date.now() + 90_000; Date.now() < end;) {
    const current = await records();
    if (check(current)) return current;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`the stand-in never got ${what}: ${JSON.stringify(await records())}`);
}

describe("dictation", () => {
  it(
    "puts the transcript in the composer; silence says nothing was heard; Escape drops the take",
    { timeout },
    async () => {
      const wav = await audioScene(dir, "request", [0.3, "Make the floor blue", 6]);
      await control({ transcripts: ["make the floor blue"] });
      const id = await createProject("Dictation");
      const { page, close } = await openWithMicrophone(wav, `/projects/${id}`, {
        voice: { provider: "elevenlabs" },
      });
      try {
        const speak = page.getByRole("button", { name: "Speak your request" });
        const listening = page.getByRole("button", { name: /^Listening\./ });
        const composer = page.getByPlaceholder("What should we build?");

        await speak.click();
        await listening.waitFor();
        await speechHeardAndOver(page);
        await listening.click();
        await page.waitForFunction(() => document.querySelector("textarea")?.value === "make the floor blue");
        const [first] = (await waitForRecords((r) => r.transcriptions.length === 1, "the take"))
          .transcriptions;
        assert.deepEqual(first.fields, ["audio", "key"], "no language while none is set");
        assert.equal(first.fileName, "speech.webm");
        assert.equal(first.type, "audio/webm");
        assert.equal(first.credential, "key");
        assert.ok(first.level > 0.01, `the take holds speech (level ${first.level})`);

        // The speech has played out: what follows is silence, now with a language chosen.
        await page.evaluate(() =>
          localStorage.setItem("quillmoor.voice", JSON.stringify({ provider: "elevenlabs", language: "de" })),
        );
        await speak.click();
        await listening.waitFor();
        await takeLongEnough(page);
        await listening.click();
        await page.getByRole("alert").filter({ hasText: nothingHeard }).waitFor();
        const second = (await waitForRecords((r) => r.transcriptions.length === 2, "the silent take"))
          .transcriptions[1];
        assert.deepEqual(second.fields, ["audio", "key", "language"]);
        assert.equal(second.language, "de");
        assert.equal(second.text, "");
        assert.equal(await composer.inputValue(), "make the floor blue");

        // Escape drops the take and reaches none of the page's own handlers (a dialog would close).
        await page.evaluate(() => {
          window.__escapes = 0;
          document.addEventListener("keydown", (event) => event.key === "Escape" && (window.__escapes += 1));
        });
        await speak.click();
        await listening.waitFor();
        // Long enough that using it would send it.
        await takeLongEnough(page);
        await page.keyboard.press("Escape");
        // A take in use keeps the button busy until its text is back: idle again, nothing is on its way.
        await speak.waitFor();
        assert.equal((await records()).transcriptions.length, 2, "nothing was sent");
        assert.equal(await page.evaluate(() => window.__escapes), 0);
      } finally {
        await close();
      }
    },
  );
});

describe("talk mode", () => {
  it("sends two utterances as a run and a steer and reads the answers aloud", { timeout }, async () => {
    const wav = await audioScene(dir, "talk", [0.6, "Make the floor blue", 1.5, "And add a lamp please", 8]);
    // The first answer comes only once the second utterance has begun, so it is read out whole.
    await control({
      transcripts: ["make the floor blue [hang-approval]", "and add a lamp"],
      transcribeDelayMs: 2500,
    });
    const id = await createProject("Talk");
    const { page, close } = await openWithMicrophone(wav, `/projects/${id}`, {
      voice: { provider: "elevenlabs" },
    });
    try {
      await page.waitForFunction(() => window.__voiceStates.length > 0);
      // As the preview's Talk button does it: no click on the page, so no user gesture either.
      await page.evaluate(() => window.dispatchEvent(new Event("quillmoor-voice-toggle")));
      await page.getByRole("button", { name: "End the conversation" }).first().waitFor();

      const done = await waitForRecords(
        (r) =>
          r.transcriptions.length === 2 && r.speeches.some((speech) => speech.text.includes(approvalLine)),
        "both utterances and the approval line",
      );
      assert.deepEqual(
        done.transcriptions.map((take) => take.text),
        ["make the floor blue [hang-approval]", "and add a lamp"],
      );
      const runs = await agent.call(`/runs?projectId=${id}`);
      assert.equal(runs.length, 1, "one run, then a steer");
      const started = agent.runBodies.filter(({ body }) => body.projectId === id).map(({ body }) => body);
      assert.deepEqual(
        started.map(({ prompt, voice }) => [prompt, voice]),
        [["make the floor blue [hang-approval]", true]],
      );
      // The steer is sent once the second utterance is transcribed: it may reach the run a moment later.
      const steered = async () => {
        const run = await agent.call(`/runs/${runs[0].id}`);
        return run.events.some(
          (envelope) => envelope.event.type === "text" && envelope.event.text === "**You:** and add a lamp",
        );
      };
      await eventually(steered, "the second utterance steered the run");

      const spoken = done.speeches.map((speech) => speech.text);
      assert.ok(spoken[0].length < 120, `the first chunk is short: ${spoken[0]}`);
      assert.ok(
        spoken.every((text) => !text.includes("You:")),
        "the user's own words are never spoken",
      );
      assert.ok(spoken.every((text) => !text.includes("[hang-approval]") || !text.startsWith("**")));

      await page.evaluate(() => window.dispatchEvent(new Event("quillmoor-voice-toggle")));
      await page.waitForFunction(() => window.__voiceStates.at(-1) === "off");
      const states = await page.evaluate(() => window.__voiceStates);
      assert.equal(states[0], "off", "announced once when shown");
      for (const state of ["listening", "hearing", "sending", "speaking"])
        assert.ok(states.includes(state), `${state} in ${states.join(", ")}`);
      assert.ok(states.indexOf("listening") < states.indexOf("hearing"));
      assert.ok(states.indexOf("hearing") < states.indexOf("sending"));
    } finally {
      await close();
    }
  });
});

describe("talk mode interrupted", () => {
  it("pauses the answer being read when the user speaks over it", { timeout }, async () => {
    // The answer starts about a second after the first utterance ends and is read for about five: the
    // second utterance, 4.5 s after the first, falls inside it even when a busy machine starts it late.
    const wav = await audioScene(dir, "interrupt", [0.6, "Make the floor blue", 4.5, "No wait, stop", 8]);
    await control({ transcripts: ["make the floor blue [hang-approval]", "no wait stop"] });
    const id = await createProject("Interrupt");
    const { page, close } = await openWithMicrophone(wav, `/projects/${id}`, {
      voice: { provider: "elevenlabs" },
    });
    try {
      await page.evaluate(() => {
        window.__cutShort = 0;
        // The page's audio elements are not in the document: count pauses at the element itself.
        const pause = HTMLMediaElement.prototype.pause;
        HTMLMediaElement.prototype.pause = function () {
          if (!this.paused && !this.ended) window.__cutShort += 1;
          return pause.call(this);
        };
        window.dispatchEvent(new Event("quillmoor-voice-toggle"));
      });
      await waitForRecords((r) => r.transcriptions.length === 2, "the utterance over the answer");
      const states = await page.evaluate(() => window.__voiceStates);
      const speaking = states.indexOf("speaking");
      assert.ok(speaking > 0 && states.indexOf("hearing", speaking) > speaking, states.join(", "));
      assert.ok((await page.evaluate(() => window.__cutShort)) >= 1, "the answer's audio was paused");
    } finally {
      await close();
    }
  });
});

describe("read-aloud", () => {
  it("reads one answer at a time: a second answer's button stops the first", { timeout }, async () => {
    const wav = await audioScene(dir, "silent", [1]);
    await control({});
    const id = await createProject("Read aloud");
    const { page, close } = await openWithMicrophone(wav, `/projects/${id}`, {
      voice: { provider: "elevenlabs" },
    });
    try {
      const composer = page.getByPlaceholder("What should we build?");
      await composer.fill("[scene] add a lantern");
      await composer.press("Enter");
      await page.getByText("The scene has a lantern now.").waitFor({ timeout: 60_000 });
      const buttons = page.locator('button[title="Read aloud"], button[title="Stop reading"]');
      await page.waitForFunction(() => document.querySelectorAll('button[title="Read aloud"]').length >= 2);
      const [first, second] = [buttons.first(), buttons.last()];

      await first.click();
      await page.locator('button[title="Stop reading"]').waitFor();
      assert.equal(await first.getAttribute("title"), "Stop reading");
      await second.click();
      await page.waitForFunction(() => document.querySelectorAll('button[title="Stop reading"]').length <= 1);
      assert.equal(await first.getAttribute("title"), "Read aloud");
      assert.equal((await page.locator('button[title="Stop reading"]').count()) <= 1, true);
      await screenshot(page, "voice-read-aloud");
      const spoken = (await records()).speeches.map((speech) => speech.text);
      assert.ok(spoken.length >= 2, `both answers were asked for: ${spoken.join(" | ")}`);
    } finally {
      await close();
    }
  });
});

describe("the Voice section", () => {
  it(
    "chooses the provider, keeps the key in the vault, lists voices and plays a sample",
    { timeout },
    async () => {
      const wav = await audioScene(dir, "quiet", [1]);
      await control({});
      const { page, close } = await openWithMicrophone(wav, "/settings?section=voice", { secrets: {} });
      const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem("quillmoor.voice") ?? "{}"));
      const vaultKey = () =>
        page.evaluate(() =>
          window.__fakeShell.calls
            .filter((call) => call.args.name === "voice.elevenlabs")
            .map((call) => call.cmd)
            .filter((cmd) => cmd !== "secret_get"),
        );
      try {
        await page.getByRole("heading", { name: "Voice" }).waitFor();
        await page
          .getByText("Sign in to your Quillmoor account under Quillmoor account to use voice on Credits.")
          .waitFor();
        const voiceList = page.getByLabel("Voice of the agent");
        assert.equal(await voiceList.isDisabled(), true);
        assert.equal(await page.getByRole("button", { name: "Hear it" }).isDisabled(), true);

        await page.getByRole("radio", { name: /ElevenLabs, with your own key/ }).check();
        const keyField = page.getByLabel("ElevenLabs API key");
        const save = page.getByRole("button", { name: "Save key" });
        assert.equal(await save.isDisabled(), true);
        await keyField.fill("  el-key  ");
        await save.click();
        await page.getByText("Key saved in this computer's keychain.").waitFor();
        await page.getByText("Your ElevenLabs key is saved.").waitFor();
        assert.deepEqual(await vaultKey(), ["secret_set"]);

        await page.locator("option", { hasText: "Aria (first on the list)" }).waitFor({ state: "attached" });
        await voiceList.selectOption({ label: "George, British, male" });
        assert.equal((await stored()).voice, "el-george");

        await page.getByLabel("Language you speak").selectOption({ label: "Czech" });
        assert.equal((await stored()).language, "cs");
        await page.getByLabel("Language you speak").selectOption({ label: "Detect it" });
        assert.equal((await stored()).language, null);

        await page.getByRole("button", { name: "Hear it" }).click();
        await page.getByRole("button", { name: "Playing" }).waitFor();
        await page.getByRole("button", { name: "Hear it" }).waitFor();
        assert.equal(await page.getByRole("button", { name: "Hear it" }).isDisabled(), false);
        const [sample] = (await records()).speeches;
        assert.equal(sample.text, "This is how the agent will sound when it answers you.");
        assert.equal(sample.voice, "el-george");

        const replies = page.getByLabel("Read the agent’s answers aloud when you talk with it");
        await replies.uncheck();
        assert.equal((await stored()).speakReplies, false);

        await page.getByRole("button", { name: "Remove it" }).click();
        await keyField.waitFor();
        assert.deepEqual(await vaultKey(), ["secret_set", "secret_delete"]);

        await page.getByRole("radio", { name: /Quillmoor, on Credits/ }).check();
        assert.deepEqual(await stored(), {
          provider: "quillmoor",
          voice: null,
          language: null,
          speakReplies: false,
        });
      } finally {
        await close();
      }
    },
  );
});
