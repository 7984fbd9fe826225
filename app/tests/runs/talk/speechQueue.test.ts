import { beforeEach, expect, test, vi } from "vitest";
import { SpeechQueue } from "../../../src/runs/talk";

interface Ask {
  text: string;
  signal: AbortSignal | undefined;
  resolve: (audio: Blob) => void;
  reject: (error: Error) => void;
}
interface Play {
  audio: Blob;
  end: () => void;
  paused: boolean;
}

const voice = vi.hoisted(() => ({ asks: [] as Ask[], plays: [] as Play[] }));

vi.mock("../../../src/settings/voice", async (original) => ({
  ...(await original<object>()),
  speak: (text: string, signal?: AbortSignal) =>
    new Promise<Blob>((resolve, reject) => voice.asks.push({ text, signal, resolve, reject })),
  playAudio: (audio: Blob) => {
    let end = () => {};
    const play: Play = { audio, end: () => end(), paused: false };
    const done = new Promise<void>((resolve) => (end = resolve));
    voice.plays.push(play);
    return {
      done,
      pause: () => {
        play.paused = true;
        end();
      },
    };
  },
}));

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const audios = new Map<string, Blob>();
const audioOf = (name: string) => {
  const audio = new Blob([name], { type: "audio/wav" });
  audios.set(name, audio);
  return audio;
};
const threeChunks = `Sure. ${"a".repeat(70)}. ${"b".repeat(70)}.`;

let changes: boolean[];
let errors: string[];
let queue: SpeechQueue;

beforeEach(() => {
  voice.asks.length = 0;
  voice.plays.length = 0;
  changes = [];
  errors = [];
  queue = new SpeechQueue(
    (playing) => changes.push(playing),
    (message) => errors.push(message),
  );
});

test("the next chunk is fetched while the current one plays, and the chunks play in order", async () => {
  queue.say(threeChunks);
  expect(queue.playing).toBe(true);
  expect(voice.asks.map((ask) => ask.text)).toEqual([`Sure. ${"a".repeat(70)}.`, `${"b".repeat(70)}.`]);
  voice.asks[1].resolve(audioOf("2"));
  voice.asks[0].resolve(audioOf("1"));
  await flush();
  expect(voice.plays).toHaveLength(1);
  expect(voice.plays[0].audio).toBe(audios.get("1"));
  voice.plays[0].end();
  await flush();
  expect(voice.plays[1].audio).toBe(audios.get("2"));
  expect(voice.asks).toHaveLength(2);
  voice.plays[1].end();
  await flush();
  expect(changes).toEqual([true, false]);
  expect(queue.playing).toBe(false);
});

test("stop empties the queue, aborts the requests and pauses the audio", async () => {
  queue.say(threeChunks);
  voice.asks[0].resolve(audioOf("1"));
  await flush();
  queue.stop();
  expect(voice.asks.every((ask) => ask.signal?.aborted)).toBe(true);
  expect(voice.plays[0].paused).toBe(true);
  voice.asks[1].resolve(audioOf("2"));
  await flush();
  expect(voice.plays).toHaveLength(1);
  expect(changes).toEqual([true, false]);
  expect(errors).toEqual([]);
});

test("an older loop that wakes up after a stop and a new say leaves the new one alone", async () => {
  queue.say("First.");
  queue.stop();
  queue.say("Second.");
  voice.asks[0].reject(new DOMException("aborted", "AbortError"));
  await flush();
  expect(queue.playing).toBe(true);
  expect(errors).toEqual([]);
  voice.asks[1].resolve(audioOf("2"));
  await flush();
  expect(voice.plays[0].audio).toBe(audios.get("2"));
  voice.plays[0].end();
  await flush();
  expect(changes).toEqual([true, false, true, false]);
});

test("a chunk whose speech cannot be fetched ends the reading with its message", async () => {
  queue.say(threeChunks);
  voice.asks[0].reject(new Error("Voice did not answer (502)."));
  await flush();
  expect(errors).toEqual(["Voice did not answer (502)."]);
  expect(voice.plays).toHaveLength(0);
  expect(changes).toEqual([true, false]);
  queue.say("Again.");
  expect(voice.asks.at(-1)?.text).toBe("Again.");
});

test("text said while playing joins the queue without a second loop", async () => {
  queue.say("One.");
  queue.say("Two.");
  expect(voice.asks.map((ask) => ask.text)).toEqual(["One."]);
  voice.asks[0].resolve(audioOf("1"));
  await flush();
  expect(voice.asks.map((ask) => ask.text)).toEqual(["One.", "Two."]);
  voice.asks[1].resolve(audioOf("2"));
  voice.plays[0].end();
  await flush();
  voice.plays[1].end();
  await flush();
  expect(voice.plays).toHaveLength(2);
  expect(changes).toEqual([true, false]);
});
