// Voice through the agent: takes decoded and answered by script, speech made to length, voices
// per credential, failures by setting, and nothing of the body in the log.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { startHosted, type RunningHosted } from "../hosted/index.ts";
import { signInWithCode } from "./hosted-session.ts";
import { removeTempDirs, tempDir, testAgent, TOKEN, waitFor, type TestAgent } from "./helpers.ts";
import { encodedTake, spokenWav, wavSeconds } from "./voice-takes.ts";

let hosted: RunningHosted;
let agent: TestAgent;
let accessToken: string;
const hostedLog: string[] = [];
const agentLog: string[] = [];
const takes: Record<string, { data: Buffer; seconds: number }> = {};

before(async () => {
  hosted = await startHosted({ log: (line) => hostedLog.push(line) });
  agent = await testAgent({ hostedUrl: hosted.url, log: (line) => agentLog.push(line) });
  accessToken = (await signInWithCode(hosted, hostedLog, "vera@example.com")).access_token;
  const dir = await tempDir();
  const speech = await spokenWav(dir, "speech", "Make the floor blue");
  const silence = await spokenWav(dir, "silence", null, 1.5);
  for (const [name, wav] of [
    ["speech", speech],
    ["silence", silence],
  ] as const) {
    const seconds = await wavSeconds(wav);
    takes[`${name}.webm`] = { data: await encodedTake(wav, "webm"), seconds };
    takes[`${name}.m4a`] = { data: await encodedTake(wav, "m4a"), seconds };
  }
});
after(async () => {
  await agent.close();
  await hosted.close();
  await removeTempDirs();
});
beforeEach(async () => {
  await control({
    clear: true,
    elevenLabsKey: null,
    transcripts: [],
    transcribeFailure: null,
    speakFailure: null,
    transcribeDelayMs: 0,
    speakDelayMs: 0,
  });
});

async function control(settings: Record<string, unknown>) {
  assert.equal((await agent.call("POST", "/control/voice", settings)).status, 204);
}
const records = async () => (await agent.call("GET", "/control/voice")).body;

function upload(
  take: string,
  fields: [string, string][],
  type = take.endsWith(".m4a") ? "audio/mp4" : "audio/webm",
) {
  const form = new FormData();
  form.append(
    "audio",
    new Blob([new Uint8Array(takes[take].data)], { type }),
    `speech.${take.split(".")[1]}`,
  );
  for (const [name, value] of fields) form.append(name, value);
  return fetch(`${agent.url}/voice/transcribe`, {
    method: "POST",
    headers: { authorization: `Bearer ${TOKEN}` },
    body: form,
  });
}

describe("transcribe", () => {
  test("speech answers the next scripted transcript and is recorded as it came", async () => {
    await control({ transcripts: ["make the floor blue", "second"] });
    const answer = await upload("speech.webm", [
      ["key", "el-key"],
      ["language", "en"],
    ]);
    assert.deepEqual(await answer.json(), { text: "make the floor blue" });
    const [record] = (await records()).transcriptions;
    assert.deepEqual(record.fields, ["audio", "key", "language"]);
    assert.equal(record.fileName, "speech.webm");
    assert.equal(record.type, "audio/webm");
    assert.equal(record.bytes, takes["speech.webm"].data.length);
    assert.equal(record.credential, "key");
    assert.equal(record.language, "en");
    assert.ok(Math.abs(record.seconds - takes["speech.webm"].seconds) < 0.1, `decoded ${record.seconds} s`);
    assert.ok(record.level > 0.02, `level ${record.level}`);
  });

  test("silence answers an empty text and keeps the script for the next take", async () => {
    await control({ transcripts: ["kept"] });
    assert.deepEqual(await (await upload("silence.webm", [["accessToken", accessToken]])).json(), {
      text: "",
    });
    assert.deepEqual(await (await upload("speech.m4a", [["accessToken", accessToken]])).json(), {
      text: "kept",
    });
    const [silent, spoken] = (await records()).transcriptions;
    assert.ok(silent.level < 0.005);
    assert.equal(spoken.fileName, "speech.m4a");
    assert.equal(spoken.language, null);
    assert.ok(
      Math.abs(spoken.seconds - takes["speech.m4a"].seconds) < 0.1,
      `AAC decoded ${spoken.seconds} s`,
    );
  });

  for (const [name, fields, status] of [
    ["no credential", [], 400],
    [
      "both credentials",
      [
        ["key", "k"],
        ["accessToken", "t"],
      ],
      400,
    ],
    ["a key ElevenLabs refuses", [["key", "wrong"]], 401],
    ["an access token the hosted service refuses", [["accessToken", "not-a-token"]], 401],
  ] as [string, [string, string][], number][]) {
    test(`${name} is refused with ${status}`, async () => {
      await control({ elevenLabsKey: "right" });
      const answer = await upload("speech.webm", fields);
      assert.equal(answer.status, status);
      assert.equal(typeof (await answer.json()).error, "string");
      assert.deepEqual((await records()).transcriptions, []);
    });
  }

  test("a body that is no recording is a bad request", async () => {
    const form = new FormData();
    form.append("audio", new Blob(["not audio at all"], { type: "audio/webm" }), "speech.webm");
    form.append("key", "k");
    const answer = await fetch(`${agent.url}/voice/transcribe`, {
      method: "POST",
      headers: { authorization: `Bearer ${TOKEN}` },
      body: form,
    });
    assert.equal(answer.status, 400);
  });

  test("failures by setting: a 502 that is not JSON, and an error text", async () => {
    await control({ transcribeFailure: "non-json" });
    const gateway = await upload("speech.webm", [["key", "k"]]);
    assert.equal(gateway.status, 502);
    assert.throws(() => JSON.parse("<html>"));
    assert.match(await gateway.text(), /^<html>/);
    await control({ transcribeFailure: { status: 429, error: "Out of Credits." } });
    const limited = await upload("speech.webm", [["key", "k"]]);
    assert.equal(limited.status, 429);
    assert.deepEqual(await limited.json(), { error: "Out of Credits." });
  });
});

describe("speak", () => {
  const speak = (body: unknown, signal?: AbortSignal) =>
    fetch(`${agent.url}/voice/speak`, {
      method: "POST",
      headers: { authorization: `Bearer ${TOKEN}`, "content-type": "application/json" },
      body: JSON.stringify(body),
      signal,
    });

  test("answers a WAV as long as the text needs and records the text", async () => {
    const short = await speak({ text: "Done.", voice: null, key: "k" });
    const long = await speak({
      text: "I made the floor blue and moved the lamp.",
      voice: "el-aria",
      accessToken,
    });
    assert.equal(short.headers.get("content-type"), "audio/wav");
    const [a, b] = [Buffer.from(await short.arrayBuffer()), Buffer.from(await long.arrayBuffer())];
    assert.equal(a.toString("ascii", 0, 4), "RIFF");
    const seconds = (wav: Buffer) => wav.readUInt32LE(40) / wav.readUInt32LE(28);
    assert.ok(seconds(a) >= 0.3 && seconds(a) < 1, `short: ${seconds(a)} s`);
    assert.ok(seconds(b) > 2, `long: ${seconds(b)} s`);
    assert.deepEqual(
      (await records()).speeches.map((speech: { text: string; voice: string | null; credential: string }) => [
        speech.text,
        speech.voice,
        speech.credential,
      ]),
      [
        ["Done.", null, "key"],
        ["I made the floor blue and moved the lamp.", "el-aria", "accessToken"],
      ],
    );
  });

  test("a request the page aborts is recorded as aborted", async () => {
    await control({ speakDelayMs: 5000 });
    const abort = new AbortController();
    const answer = speak({ text: "Never heard.", voice: null, key: "k" }, abort.signal).catch(
      (error) => error,
    );
    await waitFor(async () => ((await records()).speeches.length === 1 ? true : undefined));
    abort.abort();
    assert.equal(((await answer) as Error).name, "AbortError");
    await waitFor(async () => ((await records()).speeches[0].aborted ? true : undefined));
  });

  test("a speech failure by setting", async () => {
    await control({ speakFailure: "non-json" });
    const answer = await speak({ text: "Hi.", voice: null, key: "k" });
    assert.equal(answer.status, 502);
    assert.equal(answer.headers.get("content-type"), "text/html");
  });
});

test("voices follow the kind of credential", async () => {
  const byKey = (await agent.call("POST", "/voice/voices", { key: "k" })).body.voices;
  const hostedVoices = (await agent.call("POST", "/voice/voices", { accessToken })).body.voices;
  assert.equal(byKey[0].id, "el-aria");
  assert.equal(hostedVoices[0].id, "qm-ember");
  assert.ok(byKey.every((voice: { id: string; name: string }) => voice.id && voice.name));
});

test("the log names paths only: no key, token or text", () => {
  const joined = agentLog.join("\n");
  assert.ok(joined.includes("POST /voice/transcribe"));
  for (const secret of ["el-key", accessToken, "Make the floor", "I made the floor"])
    assert.ok(!joined.includes(secret), `the log holds ${secret.slice(0, 12)}`);
});
