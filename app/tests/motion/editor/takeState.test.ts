import { describe, expect, it, vi } from "vitest";
import type { TakeSnapshot } from "../../../src/agent/motion";
import {
  busyBeforeRunError,
  changedBeforeRunError,
  initialEditorState,
  motionEditorReducer,
  pendingSaveFor,
  playbackFrame,
  playbackRangeError,
  pollTake,
  recentJsonTexts,
  saveBeforeAgentRun,
  settleSave,
  supersededBeforeRunError,
  takeApply,
  type BeforeRunInputs,
  type MotionEditorAction,
  type MotionEditorState,
} from "../../../src/motion/editor/takeState";
import { validateMotionDocument } from "../../../src/motion/validate";
import { doc, key, track } from "../fixtures";

const take = (durationFrames = 100) =>
  doc({ durationFrames, tracks: [track("t1", "opacity", [key(0, 1), key(50, 0)])] });

const opened = (snapshot: TakeSnapshot = { document: take(), revision: "r1" }) =>
  initialEditorState(snapshot);

const run = (state: MotionEditorState, ...actions: MotionEditorAction[]) =>
  actions.reduce(motionEditorReducer, state);

const keyAt = (frame: number, value = 0.5): MotionEditorAction => ({
  type: "edit",
  edit: { type: "key", target: "ball", property: "opacity", key: key(frame, value) },
});

describe("initialEditorState", () => {
  it("opens a take that does not exist yet as the empty take without revision and unchanged", () => {
    const state = initialEditorState({});
    expect(state.document).toEqual(doc({ durationFrames: 150 }));
    expect(state.saved).toBe(state.document);
    expect(state.revision).toBeUndefined();
    expect(state.generation).toBe(0);
  });

  it("refuses an agent document that breaks the take's rules with the rule's message", () => {
    expect(() => initialEditorState({ document: { ...take(), durationFrames: 0 } })).toThrow(/duration/i);
  });

  it("normalises the arriving document once: working and saved copies are the same value", () => {
    const state = opened();
    expect(state.saved).toBe(state.document);
  });
});

describe("motionEditorReducer", () => {
  it.each([
    { name: "a checked copy made here", checked: true },
    { name: "a take from elsewhere", checked: false },
  ])("replaces the document with $name, copying only what was not checked", ({ checked }) => {
    const next = checked ? validateMotionDocument(take(120)) : take(120);
    const state = run(opened(), { type: "document", document: next });
    expect(state.document === next).toBe(checked);
    expect(state.document).toEqual(take(120));
    expect(state.past).toHaveLength(1);
  });

  it("keeps the last 30 undo steps of 31 edits", () => {
    let state = opened();
    for (let i = 1; i <= 31; i++) state = run(state, keyAt(i));
    expect(state.past).toHaveLength(30);
    expect(state.generation).toBe(31);
    for (let i = 0; i < 30; i++) state = run(state, { type: "undo" });
    // The first edit's key at frame 1 can no longer be undone.
    expect(state.document.tracks[1].keys.map((k) => k.frame)).toEqual([1]);
    expect(run(state, { type: "undo" })).toBe(state);
  });

  it("undoes a change of length, restoring the length and clamping the playhead", () => {
    const state = run(
      opened(),
      { type: "edit", edit: { type: "duration", frames: 200 } },
      { type: "seek", frame: 180 },
    );
    const undone = run(state, { type: "undo" });
    expect(undone.document.durationFrames).toBe(100);
    expect(undone.frame).toBe(99);
    expect(undone.future).toHaveLength(1);
    expect(run(undone, { type: "redo" }).document.durationFrames).toBe(200);
  });

  it("moves the playhead to a moved key's frame", () => {
    const state = run(opened(), { type: "edit", edit: { type: "move-key", track: "t1", from: 50, to: 70 } });
    expect(state.frame).toBe(70);
  });

  it("applies a pose as one undo step and keeps the playhead", () => {
    const pose: MotionEditorAction = {
      type: "pose",
      edits: [
        { type: "key", target: "box", property: "position", key: key(20, [1, 2, 3]) },
        { type: "key", target: "box", property: "scale", key: key(20, [1, 1, 1]) },
      ],
    };
    const state = run(opened(), { type: "seek", frame: 7 }, pose);
    expect(state.past).toHaveLength(1);
    expect(state.frame).toBe(7);
    expect(state.document.tracks).toHaveLength(3);
  });

  it.each([
    ["a rule violation", { type: "edit", edit: { type: "duration", frames: 10 } }],
    ["a missing track", { type: "edit", edit: { type: "remove-track", track: "nope" } }],
    ["a bad document", { type: "document", document: { version: 2 } }],
    ["a range past the end", { type: "play", now: 0, range: { start: 0, end: 100, loop: false } }],
  ] as [string, MotionEditorAction][])("shows %s in the error line and leaves the rest", (_name, action) => {
    const before = opened();
    const after = run(before, action);
    expect(after.error).toEqual(expect.any(String));
    expect({ ...after, error: null }).toEqual(before);
  });

  it("names the playback range error exactly", () => {
    const state = run(opened(), { type: "play", now: 0, range: { start: 5, end: 100, loop: false } });
    expect(state.error).toBe(playbackRangeError);
    expect(state.playback).toBeNull();
  });

  it.each([
    { name: "non-finite", frame: Number.NaN, expected: 10 },
    { name: "fractional", frame: 12.6, expected: 13 },
    { name: "below zero", frame: -4, expected: 0 },
    { name: "past the end", frame: 500, expected: 99 },
  ])("seeks to a $name frame as $expected", ({ frame, expected }) => {
    const state = run(opened(), { type: "seek", frame: 10 }, { type: "seek", frame });
    expect(state.frame).toBe(expected);
  });

  describe("playback", () => {
    const range = { start: 10, end: 20, loop: false };

    it.each([
      { playhead: 20, from: 10, why: "on the range's last frame starts from its first" },
      { playhead: 5, from: 10, why: "before the range starts from its first" },
      { playhead: 15, from: 15, why: "inside the range starts there" },
    ])("a playhead $why", ({ playhead, from }) => {
      const state = run(opened(), { type: "seek", frame: playhead }, { type: "play", now: 1000, range });
      expect(state.playback).toEqual({ ...range, at: 1000, from });
      expect(state.frame).toBe(from);
    });

    it("stops on the range's last frame without loop", () => {
      const playing = run(opened(), { type: "play", now: 0, range });
      const ended = run(playing, { type: "tick", frame: 25 });
      expect(ended.frame).toBe(20);
      expect(ended.playback).toBeNull();
    });

    it("wraps to the range's first frame with loop", () => {
      const playing = run(opened(), { type: "play", now: 0, range: { ...range, loop: true } });
      const wrapped = run(playing, { type: "tick", frame: 21 });
      expect(wrapped.frame).toBe(10);
      expect(wrapped.playback).toBe(playing.playback);
    });

    it("a second play stops playback, and an unchanged tick keeps the same state", () => {
      const playing = run(opened(), { type: "play", now: 0 });
      expect(run(playing, { type: "tick", frame: 0.5 })).toBe(playing);
      expect(run(playing, { type: "play", now: 5 }).playback).toBeNull();
    });

    it.each([
      ["an edit", keyAt(3)],
      ["an error", { type: "error", message: "boom" }],
      ["a seek", { type: "seek", frame: 3 }],
    ] as [string, MotionEditorAction][])("stops on %s", (_name, action) => {
      const playing = run(opened(), { type: "play", now: 0 });
      expect(run(playing, action).playback).toBeNull();
    });

    it("turns clock time into frames by the take's rate", () => {
      const state = run(opened(), { type: "seek", frame: 4 }, { type: "play", now: 1000 });
      expect(
        playbackFrame(
          state.playback!,
          { ...state.document, fps: { numerator: 24000, denominator: 1001 } },
          2000,
        ),
      ).toBe(4 + 23);
    });
  });

  it("records a save without touching edits made while it was in flight", () => {
    const sent = run(opened(), keyAt(3));
    const edited = run(sent, keyAt(4));
    const state = run(edited, { type: "saved", snapshot: { document: sent.document, revision: "r2" } });
    expect(state.revision).toBe("r2");
    expect(state.document).toBe(edited.document);
    expect(JSON.stringify(state.document)).not.toBe(JSON.stringify(state.saved));
    // The sent take is kept as it is; a take from the agent is checked and copied.
    expect(state.saved).toBe(sent.document);
    const fromAgent = JSON.parse(JSON.stringify(sent.document)) as unknown;
    const read = run(edited, { type: "saved", snapshot: { document: fromAgent, revision: "r2" } });
    expect(read.saved).not.toBe(fromAgent);
    expect(read.saved).toEqual(sent.document);
  });

  it("reloads from a snapshot with a higher generation and no history", () => {
    const edited = run(opened(), keyAt(3), keyAt(4));
    const state = run(edited, { type: "reload", snapshot: { document: take(60), revision: "r9" } });
    expect(state).toMatchObject({ generation: 3, revision: "r9", past: [], future: [], frame: 0 });
    expect(state.document.durationFrames).toBe(60);
  });
});

describe("recentJsonTexts", () => {
  it("writes each of the last two values out once", () => {
    const written: string[] = [];
    const value = (name: string) => ({ toJSON: () => (written.push(name), name) });
    const [a, b, c] = [value("a"), value("b"), value("c")];
    const textOf = recentJsonTexts();
    const texts = [a, a, b, a, c, a, b].map(textOf);
    expect(texts).toEqual(['"a"', '"a"', '"b"', '"a"', '"c"', '"a"', '"b"']);
    expect(written).toEqual(["a", "b", "c", "b"]);
  });
});

describe("saving", () => {
  const ids = () => {
    let n = 0;
    return () => `id-${++n}`;
  };

  it("reuses the request id for a retry of the same content and makes a new one after an edit", () => {
    const newId = ids();
    const text = (frames?: number) => JSON.stringify(take(frames));
    const first = pendingSaveFor(null, "film.motion.json", "r1", text(), newId);
    const retry = pendingSaveFor(first, "film.motion.json", "r1", text(), newId);
    const edited = pendingSaveFor(retry, "film.motion.json", "r1", text(90), newId);
    const otherBase = pendingSaveFor(first, "film.motion.json", "r2", text(), newId);
    expect(first.fingerprint).toBe(JSON.stringify(["film.motion.json", "r1", take()]));
    expect(pendingSaveFor(null, "a.motion.json", undefined, text(), newId).fingerprint).toBe(
      JSON.stringify(["a.motion.json", null, take()]),
    );
    expect([first.requestId, retry.requestId, edited.requestId, otherBase.requestId]).toEqual([
      "id-1",
      "id-1",
      "id-2",
      "id-3",
    ]);
  });

  it("sends the members in order and leaves the revision out of a first save", () => {
    const body = takeApply(
      { actor: "desktop-a", path: "p.motion.json", revision: undefined, document: take() },
      "q",
    );
    expect(Object.keys(JSON.parse(JSON.stringify(body)))).toEqual([
      "version",
      "actor",
      "requestId",
      "path",
      "document",
    ]);
    const next = takeApply({ actor: "desktop-a", path: "p.motion.json", revision: 3, document: take() }, "q");
    expect(Object.keys(next)).toEqual(["version", "actor", "requestId", "path", "revision", "document"]);
  });

  it.each([
    { name: "the latest", answer: { revision: 2, appliedRevision: 2 }, latest: true },
    { name: "superseded", answer: { revision: 3, appliedRevision: 2 }, latest: false },
  ])("settles a save that is $name", ({ answer, latest }) => {
    const event = { type: "fragment_update" as const, filePath: "film.motion.json", code: "{}" };
    const outcome = settleSave({ ...answer, event }, take());
    expect(outcome.latest).toBe(latest);
    expect(outcome.fragment).toEqual({ filePath: "film.motion.json", code: "{}" });
    expect(outcome.snapshot.document).toEqual(take());
  });

  it.each([
    { name: "the sent take, members reordered", sent: true, document: reordered },
    { name: "no take", sent: true, document: () => undefined },
    { name: "a take the agent changed", sent: false, document: () => take(120) },
  ])("keeps the sent object when the answer carries $name", ({ sent, document }) => {
    const edited = run(opened(), keyAt(10));
    const answer = { revision: "r2", appliedRevision: "r2", document: document(edited.document) };
    const outcome = settleSave(answer, edited.document);
    expect(outcome.snapshot.document === edited.document).toBe(sent);
    const after = run(edited, { type: "saved", snapshot: outcome.snapshot });
    expect(after.saved).toEqual(sent ? edited.document : take(120));
  });

  it("keeps the answer itself when it holds the sent object, which later reads know by its revision", () => {
    const edited = run(opened(), keyAt(10));
    const answer = { revision: "r2", appliedRevision: "r2", document: edited.document };
    expect(settleSave(answer, edited.document).snapshot).toBe(answer);
  });
});

/** The same data with every record's members in reverse order. */
function reordered(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(reordered);
  if (typeof value !== "object" || value === null) return value;
  return Object.fromEntries(
    Object.entries(value)
      .reverse()
      .map(([name, member]) => [name, reordered(member)]),
  );
}

describe("pollTake", () => {
  const held = { revision: "r1", document: take() };
  const saved = { revision: "r2", appliedRevision: "r2", document: take(90) };
  const read = { revision: "r1", document: take() };

  it.each<[string, TakeSnapshot | undefined, TakeSnapshot | undefined, TakeSnapshot]>([
    ["a first read", undefined, undefined, read],
    ["a read with nothing saved meanwhile", held, held, read],
    // Answered before the save was written: the older revision must not replace the save's.
    ["a read that a save overtook", held, saved, saved],
    ["a first read that a save overtook", undefined, saved, saved],
  ])("answers %s", async (_case, before, after, expected) => {
    let cached = before;
    const seen: (TakeSnapshot | undefined)[] = [];
    const answer = await pollTake(
      () => cached,
      async (held) => {
        cached = after;
        // The answer is compared with what is held once it arrives: a save's answer, if one came.
        seen.push(held());
        return read;
      },
    );
    expect(seen).toEqual([after]);
    expect(answer).toBe(expected);
  });
});

describe("saveBeforeAgentRun", () => {
  const inputs = (over: Partial<Record<"busy" | "unsaved" | "changed" | "latest", boolean>> = {}) => {
    const save = vi.fn(async () => ({ snapshot: {}, latest: over.latest ?? true }));
    const pause = vi.fn();
    const step: BeforeRunInputs = {
      pause,
      busy: () => over.busy ?? false,
      unsaved: () => over.unsaved ?? true,
      changedElsewhere: () => over.changed ?? false,
      save,
    };
    return { step, save, pause };
  };

  it.each([
    {
      name: "busy, even with nothing unsaved",
      over: { busy: true, unsaved: false },
      error: busyBeforeRunError,
      saves: 0,
    },
    { name: "nothing unsaved", over: { unsaved: false, changed: true }, error: null, saves: 0 },
    {
      name: "changed elsewhere with unsaved edits",
      over: { changed: true },
      error: changedBeforeRunError,
      saves: 0,
    },
    { name: "a superseded save", over: { latest: false }, error: supersededBeforeRunError, saves: 1 },
    { name: "unsaved edits", over: {}, error: null, saves: 1 },
  ])("with $name", async ({ over, error, saves }) => {
    const { step, save, pause } = inputs(over);
    const result = saveBeforeAgentRun(step);
    if (error === null) await expect(result).resolves.toBeUndefined();
    else await expect(result).rejects.toThrow(error);
    expect(pause).toHaveBeenCalledOnce();
    expect(save).toHaveBeenCalledTimes(saves);
  });

  it("fails with a failed save's own message", async () => {
    const { step } = inputs();
    step.save = () => Promise.reject(new Error("disk full"));
    await expect(saveBeforeAgentRun(step)).rejects.toThrow("disk full");
  });
});
