import { beforeEach, describe, expect, test, vi } from "vitest";
import { setAgentConnection } from "../../../src/agent";
import { hostedClient } from "../../../src/settings/hosted/hostedAccount";
import {
  listVoices,
  microphoneErrorText,
  openMicrophone,
  speak,
  startRecording,
  transcribe,
  voiceCredentials,
  VoiceError,
  voiceFetch,
  voiceSettings,
} from "../../../src/settings/voice";
import { levelOf } from "../../../src/settings/voice/microphone";
import { audioExtension } from "../../../src/settings/voice/voiceCalls";
import { FakeRecorder, installFakeMedia } from "../../support/fakeMedia";
import { json, stubFetch } from "../../support/fakeFetch";
import { sessionFor, vault } from "../vault";

vi.mock("../../../src/shell/secretStore", async () => ({
  secretStore: (await import("../vault")).vault.store,
}));

const signedIn = (token: string | null) =>
  vi
    .spyOn(hostedClient.auth, "getSession")
    .mockResolvedValue({ data: { session: token ? sessionFor(token, 30) : null } } as never);

beforeEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
  vault.reset();
  signedIn(null);
  setAgentConnection({ port: 6100, token: "agent-token" });
});

describe("voiceSettings", () => {
  test.each([
    ["nothing stored", null, { provider: "quillmoor", voice: null, language: null, speakReplies: true }],
    [
      "only speakReplies",
      '{"speakReplies":false}',
      { provider: "quillmoor", voice: null, language: null, speakReplies: false },
    ],
    ["corrupt JSON", "{", { provider: "quillmoor", voice: null, language: null, speakReplies: true }],
    ["not a record", "[1]", { provider: "quillmoor", voice: null, language: null, speakReplies: true }],
  ])("%s reads merged over the defaults", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem("quillmoor.voice", stored);
    expect(voiceSettings.get()).toEqual(expected);
  });

  test("set over corrupt JSON writes a complete record and announces it once", () => {
    localStorage.setItem("quillmoor.voice", "{");
    const heard = vi.fn();
    window.addEventListener("quillmoor-voice", heard);
    const result = voiceSettings.set({ provider: "elevenlabs" });
    window.removeEventListener("quillmoor-voice", heard);
    const complete = { provider: "elevenlabs", voice: null, language: null, speakReplies: true };
    expect(result).toEqual(complete);
    expect(JSON.parse(localStorage.getItem("quillmoor.voice") ?? "")).toEqual(complete);
    expect(heard).toHaveBeenCalledTimes(1);
  });

  test("a storage that refuses the write still announces the change once", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const heard = vi.fn();
    window.addEventListener("quillmoor-voice", heard);
    expect(voiceSettings.set({ language: "cs" }).language).toBe("cs");
    window.removeEventListener("quillmoor-voice", heard);
    expect(heard).toHaveBeenCalledTimes(1);
  });
});

describe("voiceCredentials", () => {
  test.each([
    ["elevenlabs without a key", "elevenlabs", {}, null, "Add your ElevenLabs key under Settings, Voice."],
    [
      "hosted and signed out",
      "quillmoor",
      { "voice.elevenlabs": "k" },
      null,
      "Sign in to your Quillmoor account to use voice, or add your own ElevenLabs key under Settings, Voice.",
    ],
  ])("%s fails with a VoiceError", async (_name, provider, secrets, token, message) => {
    vault.reset(secrets);
    signedIn(token);
    const failure = voiceCredentials({ ...voiceSettings.get(), provider });
    await expect(failure).rejects.toBeInstanceOf(VoiceError);
    await expect(failure).rejects.toThrow(message);
  });

  test.each([
    ["elevenlabs", { key: "el-key" }],
    ["quillmoor", { accessToken: "tok" }],
    ["anything else", { accessToken: "tok" }],
  ])("%s gives exactly one credential", async (provider, expected) => {
    vault.reset({ "voice.elevenlabs": "el-key" });
    signedIn("tok");
    expect(await voiceCredentials({ ...voiceSettings.get(), provider })).toEqual(expected);
  });
});

test.each([
  ["audio/webm;codecs=opus", "webm"],
  ["audio/mp4", "m4a"],
  ["audio/ogg; codecs=opus", "ogg"],
  ["audio/wav", "wav"],
  ["audio/mpeg", "mp3"],
  ["audio/x-unknown", "webm"],
  ["", "webm"],
])("an upload of %s is named .%s", (type, extension) => {
  expect(audioExtension(type)).toBe(extension);
});

test.each([
  [
    new DOMException("no", "NotAllowedError"),
    "Quillmoor may not use the microphone. Allow it in your system's privacy settings, then try again.",
  ],
  [
    new DOMException("no", "SecurityError"),
    "Quillmoor may not use the microphone. Allow it in your system's privacy settings, then try again.",
  ],
  [new DOMException("none", "NotFoundError"), "No microphone was found."],
  [Object.assign(new Error("c"), { name: "OverconstrainedError" }), "No microphone was found."],
  [new DOMException("busy", "NotReadableError"), "The microphone is in use by another app."],
  [new Error("Something odd"), "Something odd"],
  ["plain text", "plain text"],
  [42, "42"],
])("microphoneErrorText(%s)", (error, text) => {
  expect(microphoneErrorText(error)).toBe(text);
});

describe("voiceFetch", () => {
  test.each([
    [
      "a body that is not JSON",
      new Response("<html>bad gateway</html>", { status: 502 }),
      "Voice did not answer (502).",
    ],
    ["JSON without error", json({ detail: "x" }, { status: 500 }), "Voice did not answer (500)."],
    [
      "the agent's error text",
      json({ error: "The key was refused." }, { status: 401 }),
      "The key was refused.",
    ],
  ])("%s", async (_name, answer, message) => {
    stubFetch(() => answer);
    await expect(voiceFetch("/voice/voices", { method: "POST" })).rejects.toThrow(message);
  });

  test("sends the agent token under the caller's headers and adds no content type", async () => {
    const calls = stubFetch(() => json({}));
    await voiceFetch("/voice/x", { headers: { "x-extra": "1" } });
    await voiceFetch("/voice/y", { headers: { authorization: "Bearer other" } });
    expect(calls[0].url).toBe("http://127.0.0.1:6100/voice/x");
    expect(calls[0].headers.get("authorization")).toBe("Bearer agent-token");
    expect(calls[0].headers.get("x-extra")).toBe("1");
    expect(calls[0].headers.has("content-type")).toBe(false);
    expect(calls[1].headers.get("authorization")).toBe("Bearer other");
  });
});

describe("voice calls", () => {
  const fields = (body: unknown) => [...(body as FormData).entries()].map(([name]) => name);

  test("transcribe sends audio, the credential and the language, in that order", async () => {
    vault.reset({ "voice.elevenlabs": "el-key" });
    voiceSettings.set({ provider: "elevenlabs", language: "de" });
    const calls = stubFetch(() => json({ text: "hallo" }));
    expect(await transcribe(new Blob([new Uint8Array(10)], { type: "audio/webm;codecs=opus" }))).toBe(
      "hallo",
    );
    const form = calls[0].init.body as FormData;
    expect(calls[0].url).toBe("http://127.0.0.1:6100/voice/transcribe");
    expect(fields(form)).toEqual(["audio", "key", "language"]);
    expect((form.get("audio") as File).name).toBe("speech.webm");
    expect(form.get("key")).toBe("el-key");
    expect(form.get("language")).toBe("de");
  });

  test("transcribe without a language sends no language field at all", async () => {
    signedIn("tok");
    const calls = stubFetch(() => json({ text: "" }));
    await transcribe(new Blob([new Uint8Array(10)], { type: "audio/mp4" }));
    const form = calls[0].init.body as FormData;
    expect(fields(form)).toEqual(["audio", "accessToken"]);
    expect((form.get("audio") as File).name).toBe("speech.m4a");
  });

  test("speak posts the text, the voice and the credential as JSON text and returns the audio", async () => {
    signedIn("tok");
    voiceSettings.set({ voice: "v1" });
    const calls = stubFetch(
      () => new Response(new Uint8Array(44), { headers: { "content-type": "audio/wav" } }),
    );
    const audio = await speak("Hello.");
    expect(calls[0].init.body).toBe('{"text":"Hello.","voice":"v1","accessToken":"tok"}');
    expect(calls[0].headers.get("content-type")).toBe("application/json");
    expect(audio.type).toBe("audio/wav");
    expect(audio.size).toBe(44);
  });

  test("listVoices sends the credentials of the settings it is given as the whole body", async () => {
    vault.reset({ "voice.elevenlabs": "el-key" });
    const calls = stubFetch(() => json({ voices: [{ id: "a", name: "Ann", extra: 1 }, { id: 3 }] }));
    const voices = await listVoices({ ...voiceSettings.get(), provider: "elevenlabs" });
    expect(calls[0].init.body).toBe('{"key":"el-key"}');
    expect(voices).toEqual([{ id: "a", name: "Ann", extra: 1 }]);
  });
});

describe("the microphone and the recorder", () => {
  test.each([
    ["silence", new Float32Array(1024), 0],
    ["a constant 0.1", new Float32Array(1024).fill(0.1), 0.4],
    [
      "a full-scale sine is capped",
      Float32Array.from({ length: 1024 }, (_, i) => Math.sin((i / 32) * Math.PI)),
      1,
    ],
  ])("level of %s", (_name, samples, level) => {
    expect(levelOf(samples)).toBeCloseTo(level, 5);
  });

  test("opening asks for processed audio, resumes a suspended context and closes everything", async () => {
    const media = installFakeMedia();
    media.amplitude = 0.05;
    const microphone = await openMicrophone();
    expect(media.getUserMedia).toHaveBeenCalledWith({
      audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
    });
    expect(media.contextsResumed).toBe(1);
    expect(microphone.level()).toBeCloseTo(0.2, 5);
    microphone.close();
    expect(media.tracksStopped).toBe(1);
    expect(media.contextsClosed).toBe(1);
  });

  test.each([
    ["webm with opus", ["audio/webm;codecs=opus", "audio/webm"], "audio/webm"],
    ["only mp4", ["audio/mp4"], "audio/mp4"],
    ["nothing listed: the recorder chooses", [], "audio/webm"],
  ])("a take recorded as %s is one blob of %s", async (_name, supported, type) => {
    installFakeMedia();
    FakeRecorder.supported = new Set(supported);
    const recording = startRecording(await openMicrophone());
    const recorder = FakeRecorder.all[0];
    expect(recorder.timeslice).toBe(250);
    recorder.piece(300);
    recorder.piece(0);
    const take = await recording.stop();
    expect(take.type).toBe(type);
    expect(take.size).toBe(300 + recorder.finalBytes);
  });

  test("a recorder that already stopped by itself gives what it has", async () => {
    installFakeMedia();
    const recording = startRecording(await openMicrophone());
    FakeRecorder.all[0].piece(500);
    FakeRecorder.all[0].endByItself();
    expect((await recording.stop()).size).toBe(500 + FakeRecorder.all[0].finalBytes);
  });

  test("a recorder error rejects the stop", async () => {
    installFakeMedia();
    const recording = startRecording(await openMicrophone());
    FakeRecorder.all[0].fail(new Error("device lost"));
    await expect(recording.stop()).rejects.toThrow("device lost");
  });
});
