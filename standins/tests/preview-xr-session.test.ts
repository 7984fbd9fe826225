// The preview's replay of a recording sent as its text: the frames found in one pass agree with the
// text read whole, and a text that JSON.parse would refuse replays nothing.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import type { SceneObject } from "../preview/scene.ts";
import { framesOfText, RecordingBytes, replayFrames } from "../preview/xr-session.js";

/** The frames as the text read whole gives them; null when it is not JSON or has no frames list. */
function wholeFrames(text: string): unknown[] | null {
  try {
    const recording: unknown = JSON.parse(text);
    const frames = (recording as { frames?: unknown } | null)?.frames;
    return typeof recording === "object" && !Array.isArray(recording) && Array.isArray(frames)
      ? frames
      : null;
  } catch {
    return null;
  }
}

/** The frames found in the text, built; "refused" when the text is refused, "bad frame" when a frame throws. */
function framesRead(text: string): unknown[] | "refused" | "bad frame" {
  const frames = framesOfText(text);
  if (frames === null) return "refused";
  try {
    return [...frames];
  } catch (error) {
    assert.ok(error instanceof SyntaxError);
    return "bad frame";
  }
}

describe("a recording replayed from its text", () => {
  test("finds the same frames as the text read whole", () => {
    const deep = [1, [2, [3, [4, [5, [6]]]]]];
    const cases: [string, string][] = [
      ["compact", '{"format":"xr-dev-session","version":1,"frames":[{"t":0},{"t":1}]}'],
      ["spaced and indented", '\n{ "frames" : [\n  { "t" : 0 } ,\n  {"t":1}\n ] ,\n "version" : 1 }\t'],
      ["brackets and quotes inside strings", '{"label":"a\\"]}","frames":[{"k":"}]\\\\"},"[{","\\u005d"]}'],
      [
        "deeper than one step matches",
        JSON.stringify({ frames: [deep, { a: { b: { c: { d: { e: 1 } } } } }] }),
      ],
      ["scalars as frames", '{"frames":[1,-2.5e3,true,false,null,"x"]}'],
      ["an empty list", '{"frames":[ ]}'],
      ["the last of two frames members", '{"frames":3,"frames":[{"t":7}]}'],
      ["long text in a frame", JSON.stringify({ frames: [{ note: "é☃".repeat(5000) }] })],
    ];
    for (const [label, text] of cases) assert.deepEqual(framesRead(text), wholeFrames(text), label);
  });

  test("refuses what JSON.parse refuses, or what has no frames list", () => {
    const cases: [string, string][] = [
      ["not an object", "[1,2]"],
      ["no frames member", '{"version":1}'],
      ["frames not a list", '{"frames":{"0":1}}'],
      ["a later frames member that is not a list", '{"frames":[1],"frames":null}'],
      ["a trailing comma", '{"frames":[1,]}'],
      ["a missing comma", '{"frames":[1 2]}'],
      ["an unclosed list", '{"frames":[1,2}'],
      ["an unclosed object", '{"frames":[1]'],
      ["text after the end", '{"frames":[1]} x'],
      ["a bad member besides the frames", '{"version":tru,"frames":[1]}'],
      ["a key that is not a string", "{frames:[1]}"],
      ["an unclosed string", '{"frames":["a]}'],
      ["empty", ""],
    ];
    for (const [label, text] of cases) {
      assert.equal(wholeFrames(text), null, label);
      assert.equal(framesRead(text), "refused", label);
    }
  });

  test("a frame that is not JSON throws when reached", () => {
    for (const text of ['{"frames":[{"t":0},{"t":}]}', '{"frames":[[1,,2]]}', '{"frames":[{"a":1,}]}'])
      assert.equal(framesRead(text), "bad frame", text);
  });

  test("brackets that do not pair are refused or throw, never replayed", () => {
    for (const text of ['{"frames":[{"a":1]}]}', '{"frames":[[1}]}', '{"frames":[{"a":[[[[[[1]]]]]}}]}'])
      assert.ok(typeof framesRead(text) === "string", text);
  });

  test("moves the scene as the frames read whole do", () => {
    const scene: SceneObject[] = [
      {
        id: "cube",
        parent: null,
        type: "Mesh",
        source: "src/App.jsx:3:5-3:40",
        shape: "box",
        visible: true,
        position: [0, 1, -1],
      },
    ];
    const at = (position: number[], pressed: boolean) => ({ controllers: { right: { position, pressed } } });
    const text = JSON.stringify({
      frames: [
        at([0, 1, -1], true),
        at([0.5, 1.2, -1], true),
        at([0.5, 1.2, -1], false),
        at([0, 1, -1], false),
      ],
    });
    const fromText = replayFrames(scene, framesOfText(text));
    assert.deepEqual(fromText, replayFrames(scene, wholeFrames(text)));
    assert.deepEqual(fromText[0]?.position, [0.5, 1.2, -1]);
    assert.deepEqual(scene[0]?.position, [0, 1, -1]);
  });
});

describe("a recording kept as bytes while it is recorded", () => {
  const members = { format: "xr-dev-session", version: 1 };
  const frameOf = (i: number) => ({ t: i, label: i % 2 ? "café ☃ 😀" : 'a "quoted" \\ one', at: [i, 1.5] });
  // 2,000 frames pass the first buffer's size, so it grows while recording.
  for (const count of [0, 1, 3, 2_000]) {
    test(`${count} frames: the UTF-8 of the text JSON.stringify gives the whole recording`, () => {
      const frames = Array.from({ length: count }, (_, i) => frameOf(i));
      const bytes = new RecordingBytes(members);
      for (const frame of frames) bytes.push(frame);
      assert.equal(bytes.count, count);
      assert.equal(new TextDecoder().decode(bytes.finish()), JSON.stringify({ ...members, frames }));
    });
  }
});
