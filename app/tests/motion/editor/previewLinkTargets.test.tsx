import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { outside } from "../../../src/agent/outside";
import { sameData } from "../../../src/motion/sameData";
import type { MotionPanelInfo } from "../../../src/motion/editor/motionBridge";
import { lastPoseSamples } from "../../../src/motion/editor/poseSamples";
import { targetAnswers } from "../../../src/motion/editor/targetAnswers";
import { usePreviewLink, type PreviewLinkInputs } from "../../../src/motion/editor/usePreviewLink";
import { doc, key, track } from "../fixtures";

const object = (id: string, x = 0) => ({
  id,
  target: id,
  name: id,
  source: `App.jsx:${id}`,
  position: [x, 0, 0],
  quaternion: [0, 0, 0, 1],
  scale: [1, 1, 1],
  opacity: 1,
  visible: true,
  morphs: { smile: 0 },
  bones: {},
});

describe("sameData", () => {
  it.each([
    ["equal nested records", { a: [1, { b: "x" }], c: null }, { c: null, a: [1, { b: "x" }] }, true],
    ["NaN equals NaN", [Number.NaN], [Number.NaN], true],
    ["a changed number deep inside", [object("a")], [object("a", 0.5)], false],
    ["a key more", { a: 1 }, { a: 1, b: undefined }, false],
    ["same key count, other key", { a: undefined }, { b: undefined }, false],
    ["array against record", [1], { 0: 1 }, false],
    ["a map is never taken as equal", new Map(), new Map(), false],
    ["lengths differ", [1, 2], [1, 2, 3], false],
    ["0 and -0 as JSON sees them", [0], [-0], true],
  ])("%s", (_name, a, b, same) => {
    expect(sameData(a, b)).toBe(same);
  });
});

describe("targetAnswers", () => {
  const answer = (fields: Record<string, unknown>) => outside(fields);

  it("tells a new list from the same one sent again or named by its revision", () => {
    const answers = targetAnswers();
    expect(answers.read(answer({ revision: "r1" })).kind).toBe("ignored");
    const first = answers.read(answer({ targets: [object("a"), { name: "no id" }], revision: "r1" }));
    expect(first.kind === "changed" && first.targets.map((item) => item.id)).toEqual(["a"]);
    expect(answers.revision()).toBe("r1");
    expect(answers.read(answer({ targets: [object("a"), { name: "no id" }] })).kind).toBe("same");
    // The preview stopped giving revisions: none is named any more.
    expect(answers.revision()).toBeUndefined();
    expect(answers.read(answer({ revision: "r1" })).kind).toBe("ignored");
    expect(answers.read(answer({ targets: [object("a")], revision: "r2" })).kind).toBe("changed");
    expect(answers.read(answer({ revision: "r2" })).kind).toBe("same");
    expect(answers.read(answer({ revision: "r3" })).kind).toBe("ignored");
    expect(answers.read(answer({ targets: "all", revision: "r2" })).kind).toBe("same");
    expect(answers.read(answer({ targets: [object("a", 1)], revision: "r2" })).kind).toBe("changed");
  });
});

describe("the object list over the preview link", () => {
  const origin = "http://127.0.0.1:9";
  const frameWindow = { postMessage: vi.fn() };
  const frame = {
    current: { src: `${origin}/`, contentWindow: frameWindow } as unknown as HTMLIFrameElement,
  };
  const document = doc({ durationFrames: 100 });
  const inputs = (onTargets: PreviewLinkInputs["onTargets"]): PreviewLinkInputs => ({
    frame,
    editScene: true,
    view: {
      document,
      frame: 0,
      generation: 0,
      busy: false,
      changedElsewhere: false,
      exporting: false,
      playing: false,
      unsaved: false,
      targets: null,
      cameraEdit: null,
      cameraLocked: false,
    },
    samples: [],
    samplesAt: lastPoseSamples(),
    selectedId: null,
    transformMode: null,
    transformLocked: false,
    showPath: false,
    filmCamera: false,
    editInXr: false,
    panelInfo: { frame: 0 } as MotionPanelInfo,
    cameraEditInfo: null,
    onTargets,
    onSelection: vi.fn(),
    onCommand: vi.fn(),
    onError: vi.fn(),
  });
  const hear = (fields: Record<string, unknown>) =>
    act(() => {
      window.dispatchEvent(
        new MessageEvent("message", {
          data: { type: "quillmoor-xr", op: "motion-targets", ...fields },
          origin,
          source: frameWindow as unknown as Window,
        }),
      );
    });
  const sent = () =>
    frameWindow.postMessage.mock.calls.map(([message]) => message as Record<string, unknown>);
  const sentSince = (count: number) => sent().slice(count);

  beforeEach(() => {
    vi.useFakeTimers();
    frameWindow.postMessage.mockClear();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("hands on only a changed list, and sends the view again after every answer", () => {
    const onTargets = vi.fn();
    const props = inputs(onTargets);
    let renders = 0;
    renderHook(() => {
      renders++;
      return usePreviewLink(props);
    });
    const settled = renders;
    const views = (since: number) =>
      sentSince(since)
        .map((message) => message.op)
        .filter((op) => op !== "motion-edit" && op !== "motion-targets");

    hear({ targets: [object("a"), object("b")] });
    expect(onTargets).toHaveBeenCalledTimes(1);
    let before = sent().length;
    hear({ targets: [object("a"), object("b")] });
    hear({ targets: [object("a"), object("b")], revision: "p1" });
    hear({ revision: "p1" });
    expect(onTargets).toHaveBeenCalledTimes(1);
    expect(renders).toBe(settled);
    expect(views(before)).toEqual(
      Array(3).fill(["motion-frame", "motion-panel", "motion-camera-edit"]).flat(),
    );

    // The beat names the held revision, so an unchanged preview need not send the list.
    before = sent().length;
    act(() => vi.advanceTimersByTime(1000));
    expect(sentSince(before)).toContainEqual(
      expect.objectContaining({ op: "motion-targets", revision: "p1" }),
    );

    before = sent().length;
    hear({ revision: "p0" });
    expect(views(before)).toEqual([]);
    hear({ targets: [object("a"), object("b", 2)], revision: "p2" });
    expect(onTargets).toHaveBeenCalledTimes(2);
    expect(onTargets.mock.lastCall?.[0][1].position).toEqual([2, 0, 0]);
  });

  it("sends a seek's pose at once, and the render that follows does not send it again", () => {
    const moving = doc({
      durationFrames: 100,
      tracks: [track("t", "position", [key(0, [0, 0, 0]), key(99, [99, 0, 0])])],
    });
    const base = inputs(vi.fn());
    const at = (frame: number): PreviewLinkInputs => ({
      ...base,
      view: { ...base.view, document: moving, frame },
      samples: base.samplesAt(moving, frame),
    });
    const { result, rerender } = renderHook((props: PreviewLinkInputs) => usePreviewLink(props), {
      initialProps: at(0),
    });
    const poses = (since: number) =>
      sentSince(since)
        .filter((message) => message.op === "motion-frame")
        .map((message) => (message.samples as { value: number[] }[])[0].value[0]);

    // Each seek as the timeline hands it over: the frame sent, then the render at the frame it settles on.
    const cases: [string, number, number, number[]][] = [
      ["a frame inside the take", 10, 10, [10]],
      ["a fractional frame rounds", 20.4, 20, [20]],
      ["past the end clamps to the last frame", 250, 99, [99]],
      ["the frame shown already", 99, 99, []],
      ["not a number sends nothing", Number.NaN, 99, []],
    ];
    for (const [name, to, settles, expected] of cases) {
      const before = sent().length;
      act(() => result.current.showFrame(to));
      rerender(at(settles));
      expect(poses(before), name).toEqual(expected);
    }

    // A changed take at the same frame is a new pose.
    const before = sent().length;
    const longer = { ...moving, durationFrames: 200 };
    rerender({ ...at(99), view: { ...at(99).view, document: longer }, samples: base.samplesAt(longer, 99) });
    expect(poses(before)).toEqual([99]);
  });

  it("sends no pose again while a film is exported", () => {
    const base = inputs(vi.fn());
    const { rerender } = renderHook((props: PreviewLinkInputs) => usePreviewLink(props), {
      initialProps: base,
    });
    rerender({ ...base, view: { ...base.view, exporting: true } });
    const before = sent().length;
    hear({ targets: [object("a")] });
    expect(sentSince(before).map((message) => message.op)).toEqual(["motion-panel", "motion-camera-edit"]);
  });
});
