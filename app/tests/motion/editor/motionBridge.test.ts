import { describe, expect, it } from "vitest";
import { outside } from "../../../src/agent/outside";
import type { MotionDocument, MotionProperty } from "../../../src/motion/document";
import {
  captureEdit,
  controlCommand,
  intentControl,
  isSharedIdentity,
  missingTargets,
  motionPanelInfo,
  motionPath,
  readMotionTargets,
  transformCommit,
  type EditorView,
} from "../../../src/motion/editor/motionBridge";
import { doc, key, shot, track } from "../fixtures";
import { sceneObject } from "./editorHost";

const target = sceneObject;

const take = (): MotionDocument =>
  doc({
    durationFrames: 100,
    tracks: [track("t1", "position", [key(0, [0, 0, 0]), key(99, [9, 0, 0])], "box")],
    shots: [
      shot("a", 0, 20),
      shot("b", 40, 60, { end: { position: [1, 1, 1], quaternion: [0, 0, 0, 1], fov: 40 } }),
    ],
  });

const view = (over: Partial<EditorView> = {}): EditorView => ({
  document: take(),
  frame: 10,
  generation: 4,
  busy: false,
  changedElsewhere: false,
  exporting: false,
  playing: false,
  unsaved: true,
  targets: [target("o1", "box"), target("o2", "ball")],
  selectedTarget: "box",
  cameraEdit: null,
  cameraLocked: false,
  ...over,
});

const camera = { position: [0, 1, 2], quaternion: [0, 0, 0, 1], fov: 45, near: 0.1, far: 50 };
const pose = { position: [1, 2, 3], quaternion: [0, 0, 0, 1], scale: [1, 1, 1] };
const keyControl = {
  action: "key",
  generation: 4,
  target: "box",
  frame: 10,
  property: "position",
  value: [1, 2, 3],
};
const poseControl = { action: "pose", generation: 4, target: "box", frame: 10, ...pose };

const command = (control: Record<string, unknown>, over: Partial<EditorView> = {}) =>
  controlCommand(outside(control), view(over));

describe("controlCommand", () => {
  it.each([
    ["key", keyControl, {}],
    ["pose", poseControl, {}],
    ["undo", { action: "undo" }, {}],
    ["save", { action: "save" }, {}],
    ["capture-shot", { action: "capture-shot", camera }, { frame: 25 }],
    ["seek", { action: "seek", frame: 3 }, {}],
    ["step", { action: "step", delta: -1 }, {}],
    ["select", { action: "select", target: "ball" }, {}],
    ["play", { action: "play" }, {}],
    ["next-shot", { action: "next-shot" }, {}],
  ])("acts on %s when its conditions hold", (_name, control, over) => {
    expect(command(control, over)).not.toBeNull();
  });

  it.each([
    ["key while busy", keyControl, { busy: true }],
    ["key while changed elsewhere", keyControl, { changedElsewhere: true }],
    ["key of the previous generation", { ...keyControl, generation: 3 }, {}],
    ["key at another frame", { ...keyControl, frame: 11 }, {}],
    ["key for another target", { ...keyControl, target: "ball" }, {}],
    ["key during playback", keyControl, { playing: true }],
    ["key for a shared identity", keyControl, { targets: [target("o1", "box"), target("o3", "box")] }],
    ["key of opacity", { ...keyControl, property: "opacity", value: 1 }, {}],
    ["key without a value", { ...keyControl, value: undefined }, {}],
    ["key with a short vector", { ...keyControl, value: [1, 2] }, {}],
    ["key with a non-finite component", { ...keyControl, value: [1, 2, null] }, {}],
    ["pose with a long quaternion", { ...poseControl, quaternion: [0, 0, 0, 1, 0] }, {}],
    ["pose of the previous generation", { ...poseControl, generation: 5 }, {}],
    ["undo while busy", { action: "undo" }, { busy: true }],
    ["save without unsaved edits", { action: "save" }, { unsaved: false }],
    ["save while changed elsewhere", { action: "save" }, { changedElsewhere: true }],
    ["capture-shot while busy", { action: "capture-shot", camera }, { busy: true }],
    ["capture-shot without a camera", { action: "capture-shot" }, {}],
    ["seek to a fractional frame", { action: "seek", frame: 2.5 }, {}],
    ["step by two", { action: "step", delta: 2 }, {}],
    ["select of an unlisted target", { action: "select", target: "ghost" }, {}],
    ["previous-shot with none before", { action: "previous-shot" }, { frame: 0 }],
    ["anything during an export", { action: "play" }, { exporting: true }],
    ["an unknown action", { action: "explode" }, {}],
  ])("ignores %s", (_name, control, over) => {
    expect(command(control, over)).toBeNull();
  });

  it("keys with the control's easing, keeping Bézier controls only for a Bézier easing", () => {
    const bezier = command({ ...keyControl, interpolation: "bezier", bezier: [0.1, 0.2, 0.3, 0.4] });
    const smooth = command({ ...keyControl, interpolation: "smooth", bezier: [0.1, 0.2, 0.3, 0.4] });
    expect(bezier).toMatchObject({
      action: { edit: { key: { interpolation: "bezier", bezier: [0.1, 0.2, 0.3, 0.4] } } },
      channel: "position",
    });
    expect(smooth).toMatchObject({ action: { edit: { key: { interpolation: "smooth" } } } });
    expect(
      smooth?.type === "dispatch" &&
        smooth.action.type === "edit" &&
        "bezier" in (smooth.action.edit as object),
    ).toBe(false);
  });

  it("seeks to the previous and next shot starts", () => {
    expect(command({ action: "previous-shot" }, { frame: 50 })).toMatchObject({
      action: { type: "seek", frame: 40 },
    });
    expect(command({ action: "next-shot" }, { frame: 50 })).toBeNull();
  });

  describe("camera controls", () => {
    const editing = {
      cameraEdit: { id: "b", endpoint: "end" as const, mode: "translate" as const },
      frame: 59,
    };
    const posed = {
      action: "camera-pose",
      id: "b",
      endpoint: "end",
      frame: 59,
      position: [5, 5, 5],
      quaternion: [0, 0, 0, 1],
    };

    it("sets the ending pose keeping its field of view", () => {
      expect(command(posed, editing)).toMatchObject({
        action: { edit: { shot: { id: "b", end: { fov: 40, position: [5, 5, 5] } } } },
      });
    });

    it("creates a move with the shot's own field of view", () => {
      const result = command(
        { ...posed, id: "a", frame: 19 },
        { cameraEdit: { ...editing.cameraEdit, id: "a" }, frame: 19 },
      );
      expect(result).toMatchObject({ action: { edit: { shot: { id: "a", end: { fov: 50 } } } } });
    });

    it.each([
      ["no camera edit", posed, { frame: 59 }],
      ["a locked camera edit", posed, { ...editing, cameraLocked: true }],
      ["another endpoint", { ...posed, endpoint: "start" }, editing],
      ["another frame", { ...posed, frame: 58 }, editing],
      [
        "easing of the previous generation",
        { action: "camera-easing", id: "b", frame: 59, generation: 3, interpolation: "linear" },
        editing,
      ],
      [
        "easing without interpolation",
        { action: "camera-easing", id: "b", frame: 59, generation: 4 },
        editing,
      ],
    ])("ignores %s", (_name, control, over) => {
      expect(command(control, over)).toBeNull();
    });

    it("changes the move's easing and drops controls that do not apply", () => {
      const result = command(
        {
          action: "camera-easing",
          id: "b",
          frame: 59,
          generation: 4,
          interpolation: "hold",
          bezier: [0, 0, 1, 1],
        },
        editing,
      );
      expect(result).toMatchObject({ action: { edit: { shot: { interpolation: "hold" } } } });
      expect(result?.type === "dispatch" && JSON.stringify(result.action)).not.toContain("bezier");
    });
  });
});

describe("motionPanelInfo", () => {
  const document = doc({
    tracks: [
      track("t1", "position", [key(4, [0, 0, 0], { interpolation: "bezier", bezier: [0, 0, 1, 1] })]),
      track("t2", "scale", [key(6, [1, 1, 1], { interpolation: "hold" })]),
    ],
    shots: [shot("wide", 0, 5)],
  });
  const info = (frame: number, channel: MotionProperty, target?: string) =>
    motionPanelInfo({
      document,
      frame,
      generation: 3,
      channel,
      target,
      name: target,
      cameraEdit: null,
      playing: false,
      dirty: true,
      locked: false,
    });

  it.each([
    [
      "the chosen transform's key",
      info(6, "scale", "box"),
      { property: "scale", interpolation: "hold", keyed: true },
    ],
    [
      "the position's key for another channel",
      info(4, "opacity", "box"),
      { property: "position", interpolation: "bezier", bezier: [0, 0, 1, 1], keyed: true, shotName: "wide" },
    ],
    [
      "no key at the frame",
      info(5, "position", "box"),
      { interpolation: "linear", keyed: false, shotName: "" },
    ],
    [
      "nothing selected",
      info(4, "position"),
      { name: "Select an object with the ray", interpolation: "linear", keyed: false, last: 99 },
    ],
  ])("shows %s", (_case, panel, expected) => {
    expect(panel).toMatchObject(expected);
    if (!("bezier" in expected)) expect(panel).not.toHaveProperty("bezier");
  });
});

describe("transformCommit", () => {
  const commit = { target: "box", ...pose };

  it("keys position, rotation and scale as one pose", () => {
    const result = transformCommit(outside(commit), view());
    expect(result).toMatchObject({ action: { type: "pose" } });
    expect(result?.type === "dispatch" && result.action.type === "pose" && result.action.edits).toHaveLength(
      3,
    );
  });

  it.each([
    ["a shared identity", commit, { targets: [target("o1", "box"), target("o3", "box")] }],
    ["another target", { ...commit, target: "ball" }, {}],
    ["playback", commit, { playing: true }],
    ["a scale of two numbers", { ...commit, scale: [1, 1] }, {}],
    ["an infinite position", { ...commit, position: [Infinity, 0, 0] }, {}],
  ])("is ignored for %s", (_name, fields, over) => {
    expect(transformCommit(outside(fields), view(over))).toBeNull();
  });
});

describe("intentControl", () => {
  it.each([
    { name: "without basis", intent: { action: "seek", frame: 3 }, kept: false },
    {
      name: "an undo at another frame",
      intent: { action: "undo", basis: { frame: 9, target: "box" } },
      kept: false,
    },
    {
      name: "a key for another target",
      intent: { ...keyControl, basis: { frame: 10, target: "ball" } },
      kept: false,
    },
    {
      name: "a seek at another frame",
      intent: { action: "seek", frame: 3, basis: { frame: 9 } },
      kept: true,
    },
    {
      name: "an undo at the editor's frame and target",
      intent: { action: "undo", basis: { frame: 10, target: "box" } },
      kept: true,
    },
  ])("$name is kept: $kept", ({ intent, kept }) => {
    expect(intentControl(intent, view()) !== null).toBe(kept);
  });

  it("counts both targets absent as equal and takes the basis frame as the control's", () => {
    const control = intentControl(
      { action: "capture-shot", camera, basis: { frame: 10 } },
      view({ selectedTarget: undefined }),
    );
    expect(control?.value("frame")).toBe(10);
  });
});

describe("captureEdit", () => {
  const ids = () => "uuid";

  it("adds a shot between two shots that ends where the next starts, named by count", () => {
    const edit = captureEdit({ requestId: "r" }, camera as never, view({ frame: 25 }), ids);
    expect(edit).toMatchObject({
      type: "shot",
      shot: { id: "shot-uuid", name: "Shot 3", startFrame: 25, endFrame: 40, fov: 45 },
    });
  });

  it("names the first capture of an empty take Shot 1, to the take's end", () => {
    const edit = captureEdit({ requestId: "r" }, camera as never, view({ document: doc(), frame: 5 }), ids);
    expect(edit).toMatchObject({ shot: { name: "Shot 1", startFrame: 5, endFrame: 100 } });
  });

  it.each([
    ["busy", { requestId: "r" }, { busy: true }],
    ["changed elsewhere", { requestId: "r" }, { changedElsewhere: true }],
    ["an ending view of a removed shot", { requestId: "r", shotId: "gone" }, {}],
  ])("changes nothing while %s", (_name, pending, over) => {
    expect(captureEdit(pending, camera as never, view(over), ids)).toBeUndefined();
  });

  it("sets an existing shot's ending view", () => {
    const edit = captureEdit({ requestId: "r", shotId: "a" }, camera as never, view(), ids);
    expect(edit).toMatchObject({ shot: { id: "a", end: { position: [0, 1, 2], fov: 45 } } });
  });
});

describe("the object list", () => {
  it("ignores an answer whose targets are not a list and reads entries leniently", () => {
    expect(readMotionTargets(outside({ targets: "x" }))).toBeNull();
    const [read] = readMotionTargets(
      outside({
        targets: [{ id: "c", morphs: { viseme_A: 0.5, bad: "x", __proto__: 1 }, position: [1, 2] }, 7],
      }),
    )!;
    expect(read.position).toBeUndefined();
    expect([...read.morphs.keys()]).toEqual(["viseme_A"]);
  });

  it("finds shared identities and tracks whose objects are missing", () => {
    const targets = [target("o1", "box"), target("o2", "box"), target("o3")];
    expect(isSharedIdentity(targets, "box")).toBe(true);
    expect(isSharedIdentity(targets, "ball")).toBe(false);
    const document = doc({
      tracks: [track("t1", "opacity", [key(0, 1)], "box"), track("t2", "opacity", [key(0, 1)], "gone")],
    });
    expect(missingTargets(document, targets)).toEqual(["gone"]);
    expect(missingTargets(document, null)).toEqual([]);
  });

  it("samples a motion path at up to 128 frames, fractional frames included", () => {
    const path = motionPath(take(), "box", true);
    expect(path.points).toHaveLength(100);
    const long = motionPath({ ...take(), durationFrames: 1000, shots: [] }, "box", true);
    expect(long.points).toHaveLength(128);
    expect(long.points[1][0]).toBeCloseTo((999 / 127 / 99) * 9, 6);
    expect(motionPath(take(), "box", false).points).toEqual([]);
  });
});
