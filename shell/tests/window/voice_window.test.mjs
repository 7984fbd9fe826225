// Voice in the real window, through a private PulseAudio server whose only sink is heard by the
// default source: the microphone is there without a prompt, its level rises while speech plays,
// and a dictation reaches the agent as an AAC take of the played length with its transcript in
// the composer.
//   node voice_window.test.mjs <path of the quillmoor executable> <artifacts folder>
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Buffer } from "node:buffer";
import assert from "node:assert/strict";

import {
  agentCall,
  openNewProject,
  pointerClick,
  runWindowTest,
  sleep,
  startWindowSession,
  unlockedKeyring,
  waitInPage,
} from "./webdriver.mjs";

const dictationButton = 'button[title="Speak your request"]';
const listeningButton = 'button[title^="Listening."]';
const composer = 'textarea[placeholder="What should we build?"]';

/**
 * The room: a null sink whose sound a remapped source hears (device lists leave a sink's monitor
 * out), reached through the socket where the web view's sandbox lets a sound server through.
 * Answers the server's process once the source is the default.
 */
async function startRoom(env) {
  mkdirSync(join(env.XDG_RUNTIME_DIR, "pulse"), { mode: 0o700 });
  const socket = join(env.XDG_RUNTIME_DIR, "pulse", "native");
  const server = spawn(
    "pulseaudio",
    [
      "-n",
      "--daemonize=no",
      "--exit-idle-time=-1",
      "--use-pid-file=no",
      "-L",
      "module-null-sink sink_name=room",
      "-L",
      "module-remap-source master=room.monitor source_name=mic",
      "-L",
      `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    ],
    { env, stdio: "ignore" },
  );
  env.PULSE_SERVER = `unix:${socket}`;
  for (let attempt = 0; ; attempt += 1) {
    try {
      execFileSync("pactl", ["set-default-source", "mic"], { env, stdio: "ignore" });
      return server;
    } catch (error) {
      if (attempt > 50) throw error;
      await sleep(100);
    }
  }
}

await runWindowTest("window_voice", { seconds: 280 }, async ({ executable, artifacts, env, home, check, onTeardown }) => {
  unlockedKeyring(env);
  const room = await startRoom(env);
  onTeardown(() => room.kill("SIGTERM"));
  // Under automation the web view keeps the machine's devices (here, the room) instead of mock ones.
  env.QUILLMOOR_WEBDRIVER_DEVICES = "real";

  /** Speech made by espeak-ng: its file and its length in seconds. */
  const spoken = (name, text) => {
    const file = join(home, `${name}.wav`);
    execFileSync("espeak-ng", ["-w", file, text]);
    return { file, seconds: Number(execFileSync("soxi", ["-D", file]).toString()) };
  };
  const play = (file) =>
    new Promise((done, fail) => {
      const player = spawn("paplay", ["--device=room", file], { env, stdio: "ignore" });
      player.once("exit", (code) => (code === 0 ? done() : fail(new Error(`paplay ended with ${code}`))));
    });

  const session = await startWindowSession(executable, env);
  onTeardown(() => session.close());
  const { inPage, call } = session;
  const shot = async (name) =>
    writeFileSync(join(artifacts, name), Buffer.from(await call("GET", "/screenshot"), "base64"));

  // The ElevenLabs key in the window's vault and the voice set to use it.
  await openNewProject(session, "Window voice", {
    setup: `localStorage.setItem("quillmoor.voice", JSON.stringify({ provider: "elevenlabs" }));
      await window.__QUILLMOOR__.invoke("secret_set", { name: "voice.elevenlabs", value: "el-key" });`,
  });
  await agentCall(session, "POST", "/control/voice", {
    clear: true,
    transcripts: ["make the floor blue"],
  });
  await waitInPage(session, `document.querySelector('${dictationButton}')`, "the dictation button");

  await check("the microphone is there without a prompt, and the web view can record it", async () => {
    const found = await inPage(`const done = arguments[arguments.length - 1];
      (async () => {
        const devices = await navigator.mediaDevices.enumerateDevices();
        const types = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4", "audio/ogg;codecs=opus"]
          .filter((type) => MediaRecorder.isTypeSupported(type));
        return { inputs: devices.filter((d) => d.kind === "audioinput").length, types };
      })().then(done, (error) => done({ failed: error.name + ": " + error.message }));`);
    console.log(`# ${JSON.stringify(found)}`);
    assert.equal(found.failed, undefined);
    assert.ok(found.inputs > 0, "a microphone is listed");
    assert.ok(found.types.length > 0, "the recorder takes one of the page's types");
  });

  await check("a dictation is heard, reaches the agent as AAC of the played length, and fills the composer", async () => {
    const speech = spoken("dictation", "Make the floor blue, please");
    await pointerClick(session, dictationButton);
    await waitInPage(session, `document.querySelector('${listeningButton}')`, "listening", 30_000).catch(async (error) => {
      await shot("window-voice-failed.png");
      const text = await inPage(`const done = arguments[arguments.length - 1];
        done(document.querySelector('[role="alert"], .text-rose-400')?.textContent ?? "no message");`);
      throw new Error(`${error.message}; the page says: ${text}`);
    });
    // The ring's opacity is 0.25 + 0.75 × level: sample it while the speech plays.
    await inPage(`const done = arguments[arguments.length - 1];
      window.__levels = [];
      window.__sampler = setInterval(() => {
        const ring = document.querySelector('${listeningButton} span[aria-hidden="true"]');
        if (ring) window.__levels.push((Number(ring.style.opacity) - 0.25) / 0.75);
      }, 30);
      done();`);
    await play(speech.file);
    await pointerClick(session, listeningButton);
    const levels = await inPage(`const done = arguments[arguments.length - 1];
      clearInterval(window.__sampler);
      done(window.__levels);`);
    assert.ok(Math.max(...levels) > 0.05, `levels ${levels.map((level) => level.toFixed(2)).join(" ")}`);

    await waitInPage(
      session,
      `document.querySelector('${composer}')?.value.includes("make the floor blue")`,
      "the transcript in the composer",
      30_000,
    );
    const [take] = (await agentCall(session, "GET", "/control/voice")).transcriptions;
    console.log(`# take ${take.seconds.toFixed(2)} s, played ${speech.seconds.toFixed(2)} s, level ${take.level}`);
    assert.equal(take.fileName, "speech.m4a");
    assert.ok(take.seconds > 0, "the take was decoded");
    assert.ok(
      Math.abs(take.seconds - speech.seconds) <= 0.3,
      `take ${take.seconds} s against ${speech.seconds} s played`,
    );
    await shot("window-voice.png");
  });
});
