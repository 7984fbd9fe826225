import { beforeEach, describe, expect, it, vi } from "vitest";
import { outside } from "../../src/agent/outside";
import {
  emptyRecordingText,
  fixtureFileName,
  loadFixture,
  readFixture,
  replayMessage,
  replayVerdict,
  saveFixture,
  type FixtureGolden,
} from "../../src/preview/fixtures";

const mocks = vi.hoisted(() => ({ writeFile: vi.fn(), writeFilePieces: vi.fn(), rawText: vi.fn() }));
vi.mock("../../src/agent", () => ({ api: { projects: mocks, assets: mocks } }));

beforeEach(() => {
  mocks.writeFile.mockReset().mockResolvedValue(undefined);
  mocks.writeFilePieces.mockReset().mockResolvedValue(undefined);
  mocks.rawText.mockReset();
});

/** A clock that answers the given times in turn. */
const clockOf = (...times: string[]) => {
  const readings = times.map((time) => new Date(time));
  return () => readings.shift()!;
};

describe("saving a recording", () => {
  it("names the file by the first reading, stamps the second, members in order without indentation", async () => {
    const answer = outside({
      scene: [{ type: "mesh", name: "Cube" }],
      screenshot: "data:image/jpeg;base64,AA",
      recording: { frames: [{ t: 0 }], custom: true },
      room: "office_small",
      mode: "immersive-vr",
      frames: 1,
      device: "glasses",
    });
    const saving = await saveFixture(
      "p1",
      answer,
      clockOf("2026-03-04T10:15:30.123Z", "2026-03-04T10:15:30.456Z"),
    );
    const path = "tests/xr/2026-03-04T10-15-30-123Z.xrrec.json";
    expect(saving).toEqual({
      saved: true,
      status: `saved ${path} (1 frames, golden image, 1 scene objects)`,
    });
    expect(mocks.writeFile).toHaveBeenCalledWith("p1", path, expect.any(String));
    const text = mocks.writeFile.mock.calls[0][2] as string;
    expect(text).toBe(
      '{"format":"quillmoor.xrrec","version":1,"device":"metaVRGlasses","recordedAt":"2026-03-04T10:15:30.456Z",' +
        '"frames":1,"mode":"immersive-vr","room":"office_small","golden":"data:image/jpeg;base64,AA",' +
        '"scene":[{"type":"mesh","name":"Cube"}],"iwer":{"frames":[{"t":0}],"custom":true}}',
    );
  });

  it.each([
    ["no device", {}, "metaQuest3"],
    ["an unknown device", { device: "vision" }, "metaQuest3"],
    ["Quest 3", { device: "quest3" }, "metaQuest3"],
  ])("stores %s as its name; absent members as null", async (_label, fields, name) => {
    const saving = await saveFixture(
      "p1",
      outside({ recording: { frames: [] }, ...fields }),
      clockOf("2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.001Z"),
    );
    expect(saving.status).toBe("saved tests/xr/2026-01-01T00-00-00-000Z.xrrec.json (? frames)");
    expect(JSON.parse(mocks.writeFile.mock.calls[0][2] as string)).toEqual({
      format: "quillmoor.xrrec",
      version: 1,
      device: name,
      recordedAt: "2026-01-01T00:00:00.001Z",
      frames: null,
      mode: null,
      room: null,
      golden: null,
      scene: null,
      iwer: { frames: [] },
    });
  });

  // A recording sent as its text is kept as the preview wrote it, unless spaced: the file has none.
  it.each([
    [
      "as it is",
      '{"z":1,"frames":[{"t":1.50,"e":1E2}],"a":"x y"}',
      '{"z":1,"frames":[{"t":1.50,"e":1E2}],"a":"x y"}',
    ],
    [
      "indented: written again",
      '{\n  "z": 1,\n  "frames": [ {"t": 1.5} ]\n}',
      '{"z":1,"frames":[{"t":1.5}]}',
    ],
    ["a bare list", "[1,2]", "[1,2]"],
  ])(
    "writes a recording sent as text %s, after the other members",
    async (_label, recordingText, written) => {
      const saving = await saveFixture(
        "p1",
        outside({ recordingText, recording: { ignored: true }, frames: 1, scene: [] }),
        clockOf("2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.001Z"),
      );
      expect(saving.status).toBe(
        "saved tests/xr/2026-01-01T00-00-00-000Z.xrrec.json (1 frames, 0 scene objects)",
      );
      expect(mocks.writeFile.mock.calls[0][2]).toBe(
        '{"format":"quillmoor.xrrec","version":1,"device":"metaQuest3","recordedAt":"2026-01-01T00:00:00.001Z",' +
          `"frames":1,"mode":null,"room":null,"golden":null,"scene":[],"iwer":${written}}`,
      );
    },
  );

  const encoded = (text: string) => new TextEncoder().encode(text);
  it.each([
    ["text cut short", { recordingText: '{"frames":[{"t":1}' }],
    ["text of two values", { recordingText: '{"frames":[]}{"frames":[]}' }],
    ["an empty text", { recordingText: "" }],
    ["bytes cut short", { recordingBytes: encoded('{"frames":[{"t":1}') }],
    ["bytes with a byte-order mark before the JSON", { recordingBytes: encoded('\uFEFF{"frames":[]}') }],
    [
      "bytes with a byte that is no UTF-8 in a text",
      { recordingBytes: new Uint8Array([...encoded('{"frames":["'), 0xff, ...encoded('"]}')]) },
    ],
    [
      "bytes with an encoded surrogate in a text",
      { recordingBytes: new Uint8Array([...encoded('{"frames":["'), 0xed, 0xa0, 0x80, ...encoded('"]}')]) },
    ],
  ])("refuses a recording sent as %s and writes nothing", async (_label, sent) => {
    const saving = await saveFixture(
      "p1",
      outside(sent),
      clockOf("2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.001Z"),
    );
    expect(saving).toEqual({
      saved: false,
      status: "could not save tests/xr/2026-01-01T00-00-00-000Z.xrrec.json: the recording is not JSON",
    });
    expect(mocks.writeFile).not.toHaveBeenCalled();
    expect(mocks.writeFilePieces).not.toHaveBeenCalled();
  });

  /** The text a write in pieces writes: its pieces joined, the byte pieces read as UTF-8. */
  const piecesWritten = () =>
    (mocks.writeFilePieces.mock.calls[0][2] as (string | Uint8Array)[])
      .map((piece) => (typeof piece === "string" ? piece : new TextDecoder().decode(piece)))
      .join("");

  // Sent as the UTF-8 bytes of its text, the recording goes into the request as those bytes.
  it.each([
    ["as they are", '{"z":1,"frames":[{"t":1.50,"label":"café ☃ 😀"}]}', "as sent"],
    ["spaced: written again", '{\n  "frames": [ {"t": 1.5} ]\n}', '{"frames":[{"t":1.5}]}'],
  ])("writes a recording sent as bytes %s, after the other members", async (_label, text, written) => {
    const recordingBytes = encoded(text);
    const saving = await saveFixture(
      "p1",
      outside({ recordingBytes, recordingText: '{"frames":[]}', frames: 1 }),
      clockOf("2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.001Z"),
    );
    expect(saving.status).toBe("saved tests/xr/2026-01-01T00-00-00-000Z.xrrec.json (1 frames)");
    expect(mocks.writeFile).not.toHaveBeenCalled();
    expect(mocks.writeFilePieces).toHaveBeenCalledWith(
      "p1",
      "tests/xr/2026-01-01T00-00-00-000Z.xrrec.json",
      expect.any(Array),
      true,
    );
    expect(piecesWritten()).toBe(
      '{"format":"quillmoor.xrrec","version":1,"device":"metaQuest3","recordedAt":"2026-01-01T00:00:00.001Z",' +
        `"frames":1,"mode":null,"room":null,"golden":null,"scene":null,"iwer":${written === "as sent" ? text : written}}`,
    );
  });

  it("a failed write ends the recording with the path and the agent's text", async () => {
    mocks.writeFile.mockRejectedValue(new Error("disk full"));
    const saving = await saveFixture(
      "p1",
      outside({ recording: {} }),
      clockOf("2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.000Z"),
    );
    expect(saving).toEqual({
      saved: false,
      status: "could not save tests/xr/2026-01-01T00-00-00-000Z.xrrec.json: disk full",
    });
  });

  it("writes the name with every colon and dot replaced", () => {
    expect(fixtureFileName(new Date("2026-12-31T23:59:59.999Z"))).toBe(
      "tests/xr/2026-12-31T23-59-59-999Z.xrrec.json",
    );
  });
});

describe("reading a fixture to replay", () => {
  const path = "tests/xr/deep/walk.xrrec.json";
  const empty = { refused: emptyRecordingText("walk.xrrec.json") };
  const notJson = { refused: "could not replay walk.xrrec.json: the file is not JSON" };

  it.each([
    ["frames empty", { iwer: { frames: [] } }],
    ["frames not a list", { iwer: { frames: { 0: 1 } } }],
    ["no recording at all", { format: "quillmoor.xrrec", iwer: null }],
    ["a file holding null", null],
    ["a file holding a list", [{ frames: [1] }]],
    ["a bare recording without frames", { frames: [], mode: "immersive-vr" }],
    ["a fixture whose own frame count is all it has", { frames: 3, iwer: {} }],
  ])("%s: the empty-recording text", (_label, content) => {
    expect(readFixture(path, JSON.stringify(content))).toEqual(empty);
  });

  // The recording is checked as text; each file is judged as a parsed one would be.
  it.each([
    ["frames empty with spaces", '{"iwer":{"frames":[ \n ]}}', empty],
    ["frames a text holding a bracket", '{"iwer":{"frames":"[1]"}}', empty],
    ["frames only in a nested member", '{"iwer":{"x":{"frames":[1]}}}', empty],
    ["a recording that is a list", '{"iwer":[{"frames":[1]}]}', empty],
    ["a recording that is a text", '{"iwer":"{\\"frames\\":[1]}"}', empty],
    ["the later of two recordings", '{"iwer":{"frames":[1]},"iwer":{"frames":[]}}', empty],
    ["frames given twice, the later empty", '{"iwer":{"frames":[1],"frames":[]}}', empty],
    ["a fault inside the recording", '{"iwer":{"frames":[1,]},"mode":"immersive-vr"}', notJson],
    ["a bad escape inside the recording", '{"iwer":{"frames":["\\x"]}}', notJson],
    ["a fault after the recording", '{"iwer":{"frames":[1]},"mode":}', notJson],
    ["an unclosed recording", '{"iwer":{"frames":[1]', notJson],
    ["text after the file's object", '{"iwer":{"frames":[1]}} x', notJson],
  ])("%s", (_label, content, expected) => {
    const parses = (() => {
      try {
        JSON.parse(content);
        return true;
      } catch {
        return false;
      }
    })();
    expect(parses).toBe(expected !== notJson);
    expect(readFixture(path, content)).toEqual(expected);
  });

  it("reads the recording, its golden data and the options the file has", () => {
    const fixture = {
      mode: "immersive-ar",
      room: null,
      golden: "data:,x",
      scene: [{ type: "mesh" }],
      iwer: { frames: [1] },
    };
    expect(readFixture(path, JSON.stringify(fixture))).toEqual({
      replay: {
        name: "walk.xrrec.json",
        recordingText: '{"frames":[1]}',
        options: { mode: "immersive-ar" },
        golden: "data:,x",
        scene: [{ type: "mesh" }],
      },
    });
  });

  it("replays a bare emulator recording", () => {
    const bare = { frames: [{ t: 0 }], version: 7 };
    expect(readFixture(path, JSON.stringify(bare))).toEqual({
      replay: {
        name: "walk.xrrec.json",
        recordingText: JSON.stringify(bare),
        options: {},
        golden: null,
        scene: null,
      },
    });
  });

  it("keeps the recording's own text from an indented file, sent only to a preview that reads text", () => {
    const text = '{\n  "iwer": {\n    "frames": [ {"t": "}"} ]\n  },\n  "mode": "immersive-vr"\n}\n';
    const reading = readFixture(path, text);
    if (!("replay" in reading)) throw new Error(reading.refused);
    const { replay } = reading;
    expect(replay.recordingText).toBe('{\n    "frames": [ {"t": "}"} ]\n  }');
    expect(replayMessage(replay, true)).toEqual({
      recordingText: replay.recordingText,
      options: { mode: "immersive-vr" },
    });
    expect(replayMessage(replay, false)).toEqual({
      recording: { frames: [{ t: "}" }] },
      options: { mode: "immersive-vr" },
    });
  });

  it("reads the file's own text, not a JSON answer wrapping it", async () => {
    const file = '{"iwer":{"frames":[{"label":"café ☃"}]},"room":"música"}';
    mocks.rawText.mockResolvedValue(file);
    expect(await loadFixture("p1", path)).toMatchObject({
      replay: { recordingText: '{"frames":[{"label":"café ☃"}]}', options: { room: "música" } },
    });
    expect(mocks.rawText).toHaveBeenCalledWith("p1", path);
  });

  it("refuses a file that is not JSON or cannot be read", async () => {
    expect(readFixture(path, "{oops")).toEqual({
      refused: "could not replay walk.xrrec.json: the file is not JSON",
    });
    mocks.rawText.mockRejectedValue(new Error("file not found: tests/xr/deep/walk.xrrec.json"));
    expect(await loadFixture("p1", path)).toEqual({
      refused: "could not replay walk.xrrec.json: file not found: tests/xr/deep/walk.xrrec.json",
    });
  });
});

describe("the replay's status", () => {
  const replay: FixtureGolden = {
    name: "walk.xrrec.json",
    golden: "data:golden",
    scene: [{ type: "mesh", name: "Cube", position: [0, 0, 0] }],
  };
  const ratio = (value: number) => async () => ({ ratio: value, pass: value <= 0.02 });

  it.each([
    [184 / 9216, "✓ scene matches · ✓ image matches (2.0% pixels)"],
    [185 / 9216, "✓ scene matches · ✗ image differs (2.0% pixels)"],
    [0, "✓ scene matches · ✓ image matches (0.0% pixels)"],
  ])("ratio %f", async (value, text) => {
    const answer = outside({ scene: replay.scene, screenshot: "data:now" });
    expect(await replayVerdict(replay, answer, ratio(value))).toBe(text);
  });

  it("says a screenshot that cannot be read beside the scene result", async () => {
    const answer = outside({
      scene: [{ type: "mesh", name: "Cube", position: [1, 0, 0] }],
      screenshot: "data:now",
    });
    const bad = async () => Promise.reject(new Error("bad screenshot"));
    expect(await replayVerdict(replay, answer, bad)).toBe(
      "✗ moved mesh#Cube 0,0,0 → 1,0,0 · ✗ image not compared: bad screenshot",
    );
  });

  it("compares only what both sides have", async () => {
    const never = vi.fn();
    expect(await replayVerdict({ ...replay, golden: null }, outside({ screenshot: "data:now" }), never)).toBe(
      "replay finished (fixture has no golden scene/image)",
    );
    expect(await replayVerdict(null, outside({ scene: [] }), never)).toBe(
      "replay finished (fixture has no golden scene/image)",
    );
    expect(never).not.toHaveBeenCalled();
  });
});
