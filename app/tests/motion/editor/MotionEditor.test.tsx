import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { createRef, memo } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../../src/agent";
import { motionKeys, type TakeApply, type TakeSnapshot } from "../../../src/agent/motion";
import { MotionEditor } from "../../../src/motion/editor/MotionEditor";
import { confirmAction } from "../../../src/shell/dialogs";
import type { MotionDocument, MotionShot } from "../../../src/motion/document";
import { doc, key, shot, track } from "../fixtures";

vi.mock("../../../src/agent", () => ({
  api: {
    motion: {
      read: vi.fn(),
      apply: vi.fn(),
      history: vi.fn(),
      bind: vi.fn(),
      startHeadset: vi.fn(),
      syncHeadset: vi.fn(),
      stopHeadset: vi.fn(),
    },
    assets: { list: vi.fn(async () => ({ assets: [], folders: { model: "", image: "", audio: "" } })) },
  },
}));
vi.mock("../../../src/shell/dialogs", () => ({ confirmAction: vi.fn(async () => true) }));
vi.mock("../../../src/workspace/useLeaveGuard", () => ({ useLeaveGuard: vi.fn() }));
// Each drawing of a track row, by track id.
const rowDrawings: string[] = [];
vi.mock("../../../src/motion/editor/TrackRow", async (original) => {
  const actual = await original<typeof import("../../../src/motion/editor/TrackRow")>();
  const TrackRow = memo(function CountedTrackRow(props: Parameters<typeof actual.TrackRow>[0]) {
    rowDrawings.push(props.track.id);
    return <actual.TrackRow {...props} />;
  });
  return { ...actual, TrackRow };
});

const motion = vi.mocked(api.motion);

let disk: { document?: unknown; revision?: string };
let revisions = 0;

beforeEach(() => {
  vi.clearAllMocks();
  disk = { document: doc({ durationFrames: 100 }), revision: "r0" };
  motion.read.mockImplementation(async () => ({ ...disk }));
  motion.history.mockResolvedValue([]);
  motion.apply.mockImplementation(async (_id, request: TakeApply) => {
    const revision = `r${++revisions}`;
    disk = { document: request.document, revision };
    return {
      ...disk,
      appliedRevision: revision,
      event: { type: "fragment_update", filePath: request.path, code: "{}" },
    };
  });
});
afterEach(cleanup);

function mount(
  running = false,
  frame = createRef<HTMLIFrameElement>(),
  client = new QueryClient({ defaultOptions: { queries: { retry: false } } }),
) {
  const onFragment = vi.fn();
  const steps: ((() => Promise<void>) | null)[] = [];
  const props = {
    projectId: "p1",
    frame,
    running,
    onFragment,
    onRegisterBeforeRun: (step: (() => Promise<void>) | null) => steps.push(step),
    select: null,
  };
  const view = render(
    <QueryClientProvider client={client}>
      <MotionEditor {...props} />
    </QueryClientProvider>,
  );
  return { onFragment, steps, client, view, step: () => steps.at(-1)! };
}

const lengthen = (frames: string) => {
  const field = screen.getByRole("spinbutton", { name: "Take length" });
  fireEvent.change(field, { target: { value: frames } });
  fireEvent.blur(field);
};

describe("MotionEditor", () => {
  it("opens the take, saves an edit with the agent and hands the file change to the page", async () => {
    const { onFragment } = mount();
    expect(await screen.findByRole("button", { name: "Saved" })).toHaveProperty("disabled", true);
    lengthen("200");
    fireEvent.click(screen.getByRole("button", { name: "Save take" }));
    await screen.findByRole("button", { name: "Saved" });
    const request = motion.apply.mock.calls[0][1];
    expect(Object.keys(request)).toEqual(["version", "actor", "requestId", "path", "revision", "document"]);
    expect(request).toMatchObject({ version: 1, path: "film.motion.json", revision: "r0" });
    expect(request.actor).toMatch(/^desktop-[0-9a-f-]{36}$/);
    expect(onFragment).toHaveBeenCalledWith("film.motion.json", "{}");
  });

  it("shows a take that breaks the rules with its message and Retry instead of the editor", async () => {
    disk = { document: { ...doc(), durationFrames: -1 }, revision: "r0" };
    mount();
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toMatch(/Retry$/);
    expect(screen.queryByRole("group", { name: "Animation workspace" })).toBeNull();
    disk = { document: doc(), revision: "r1" };
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(await screen.findByRole("group", { name: "Animation workspace" })).toBeTruthy();
  });

  it("retries a failed save with the same request id and a changed one with a new id", async () => {
    mount();
    await screen.findByRole("button", { name: "Saved" });
    lengthen("120");
    motion.apply.mockRejectedValueOnce(new Error("The agent is not reachable."));
    fireEvent.click(screen.getByRole("button", { name: "Save take" }));
    expect((await screen.findByRole("alert")).textContent).toBe("The agent is not reachable.");
    fireEvent.click(screen.getByRole("button", { name: "Save take" }));
    await screen.findByRole("button", { name: "Saved" });
    lengthen("130");
    fireEvent.click(screen.getByRole("button", { name: "Save take" }));
    await screen.findByRole("button", { name: "Saved" });
    const ids = motion.apply.mock.calls.map((call) => call[1].requestId);
    expect(ids[0]).toBe(ids[1]);
    expect(ids[2]).not.toBe(ids[1]);
  });

  it("locks saving behind Load latest when a save is superseded", async () => {
    mount();
    await screen.findByRole("button", { name: "Saved" });
    motion.apply.mockImplementationOnce(async (_id, request) => {
      disk = { document: request.document, revision: "theirs" };
      return { ...disk, appliedRevision: "mine" };
    });
    lengthen("110");
    fireEvent.click(screen.getByRole("button", { name: "Save take" }));
    expect(await screen.findByText(/another editor has since changed the take/)).toBeTruthy();
    expect(screen.getByText("This take changed on disk. Your unsaved edits are still here.")).toBeTruthy();
    lengthen("115");
    expect(screen.getByRole("button", { name: "Save take" })).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByRole("button", { name: "Load latest" }));
    await waitFor(() => expect(vi.mocked(confirmAction)).toHaveBeenCalled());
    expect(await screen.findByRole("button", { name: "Saved" })).toBeTruthy();
    expect(screen.getByRole("spinbutton", { name: "Take length" })).toHaveProperty("value", "110");
  });

  it("opens again from the take on disk, not from the answer of a superseded save", async () => {
    const { client, view } = mount();
    await screen.findByRole("button", { name: "Saved" });
    motion.apply.mockImplementationOnce(async (_id, request) => {
      disk = { document: doc({ durationFrames: 150 }), revision: "theirs" };
      return { document: request.document, revision: "theirs", appliedRevision: "mine" };
    });
    lengthen("110");
    fireEvent.click(screen.getByRole("button", { name: "Save take" }));
    await screen.findByText(/another editor has since changed the take/);
    view.unmount();
    mount(false, undefined, client);
    await screen.findByRole("button", { name: "Saved" });
    expect(screen.getByRole("spinbutton", { name: "Take length" })).toHaveProperty("value", "150");
  });

  it("saves before an agent run, and refuses one while the take changed elsewhere with unsaved edits", async () => {
    const { step, client } = mount();
    await screen.findByRole("button", { name: "Saved" });
    await act(() => step()());
    expect(motion.apply).not.toHaveBeenCalled();
    lengthen("140");
    await act(() => step()());
    expect(motion.apply).toHaveBeenCalledOnce();
    lengthen("141");
    client.setQueryData(["motion-document", "p1", "film.motion.json"], { revision: "elsewhere" });
    await screen.findByText("This take changed on disk. Your unsaved edits are still here.");
    await expect(act(() => step()())).rejects.toThrow(
      "The take changed elsewhere. Resolve your unsaved animation edits before asking the agent.",
    );
  });

  it("refuses the run step while an agent run goes on, yet plays and locks saving", async () => {
    const { step } = mount(true);
    await screen.findByText("The agent is editing. Playback is available; save after the run finishes.");
    await expect(step()()).rejects.toThrow(
      "Wait for the current animation operation to finish before asking the agent.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    expect(screen.getByRole("button", { name: "Pause" })).toBeTruthy();
  });

  it("saves with Ctrl+S in the frame field; Ctrl+Z there leaves the take alone", async () => {
    mount();
    await screen.findByRole("button", { name: "Saved" });
    lengthen("90");
    const frameField = screen.getByRole("spinbutton", { name: "Current frame" });
    fireEvent.keyDown(frameField, { key: "z", ctrlKey: true });
    expect(screen.getByRole("spinbutton", { name: "Take length" })).toHaveProperty("value", "90");
    fireEvent.keyDown(frameField, { key: "s", ctrlKey: true });
    await screen.findByRole("button", { name: "Saved" });
    expect(motion.apply).toHaveBeenCalledOnce();
  });

  it("gives each poll the snapshot it already has, so an unchanged answer can keep it", async () => {
    const { client } = mount();
    await screen.findByRole("button", { name: "Saved" });
    const key = motionKeys.document("p1", "film.motion.json");
    const first = client.getQueryData(key);
    // Each read is given the way to the snapshot held when its answer arrives.
    let held: TakeSnapshot | undefined;
    motion.read.mockImplementationOnce(async (_id, _path, get) => {
      held = typeof get === "function" ? get() : undefined;
      return held ?? {};
    });
    await act(() => client.refetchQueries({ queryKey: key }));
    expect(typeof motion.read.mock.calls[0][2]).toBe("function");
    expect(held).toBe(first);
  });

  it("keeps Open take disabled for a name without .motion.json and keeps the take when the question is cancelled", async () => {
    mount();
    await screen.findByRole("button", { name: "Saved" });
    const name = screen.getByRole("textbox", { name: "Animation file" });
    const open = screen.getByRole("button", { name: "Open take" });
    fireEvent.change(name, { target: { value: "intro.json" } });
    expect(open).toHaveProperty("disabled", true);
    fireEvent.change(name, { target: { value: "intro.motion.json" } });
    vi.mocked(confirmAction).mockResolvedValueOnce(false);
    fireEvent.click(open);
    await waitFor(() => expect(vi.mocked(confirmAction)).toHaveBeenCalled());
    expect(motion.read.mock.calls.every((call) => call[1] === "film.motion.json")).toBe(true);
  });
});

describe("the timeline's length", () => {
  it("sends nothing for 0 and shows the take's length again after a refused one", async () => {
    disk = {
      document: doc({
        tracks: [
          {
            id: "t1",
            target: "box",
            property: "opacity",
            keys: [{ frame: 80, value: 1, interpolation: "linear" }],
          },
        ],
      }),
      revision: "r0",
    };
    mount();
    await screen.findByRole("button", { name: "Saved" });
    const length = screen.getByRole("spinbutton", { name: "Take length" });
    lengthen("0");
    expect(screen.queryByRole("alert")).toBeNull();
    lengthen("50");
    expect(screen.getByRole("alert").textContent).not.toBe("");
    expect(length).toHaveProperty("value", "100");
    expect(screen.getByRole("button", { name: "Saved" })).toBeTruthy();
  });
});

const origin = "http://127.0.0.1:9";
const frameWindow = { postMessage: vi.fn() };
const frame = {
  current: { src: `${origin}/`, contentWindow: frameWindow } as unknown as HTMLIFrameElement,
};
const target = (id: string, identity?: string, extra: Record<string, unknown> = {}) => ({
  id,
  target: identity,
  name: id,
  source: `App.jsx:${id}`,
  position: [0, 0, 0],
  quaternion: [0, 0, 0, 1],
  scale: [1, 1, 1],
  opacity: 1,
  visible: true,
  ...extra,
});
const hear = (fields: Record<string, unknown>, from = origin, source: unknown = frameWindow) =>
  act(() => {
    window.dispatchEvent(
      new MessageEvent("message", {
        data: { type: "quillmoor-xr", ...fields },
        origin: from,
        source: source as Window,
      }),
    );
  });
const commitPose = (identity: string) =>
  hear({
    op: "motion-transform-commit",
    target: identity,
    position: [1, 2, 3],
    quaternion: [0, 0, 0, 1],
    scale: [1, 1, 1],
  });

describe("two editors of one take", () => {
  // Two whole editors, each saving: more than the usual allowance on a busy machine.
  it("loads the other editor's take after a superseded save, so saving again keeps its keys", async () => {
    // The agent refuses a save whose revision is not the take's; `hold` keeps the next answer back.
    let hold: Promise<void> | undefined;
    motion.apply.mockImplementation(async (_id, request: TakeApply) => {
      if (request.revision !== disk.revision) throw new Error("The take changed since it was read.");
      const applied = `r${++revisions}`;
      disk = { document: request.document, revision: applied };
      const wait = hold;
      hold = undefined;
      await wait;
      return { ...disk, document: request.document, appliedRevision: applied };
    });
    const a = mount(false, frame);
    const b = mount();
    const inA = within(a.view.container);
    const inB = within(b.view.container);
    await inA.findByRole("button", { name: "Saved" });
    await inB.findByRole("button", { name: "Saved" });

    // B saves; A loads B's take and keys an object on top of it before B hears its answer.
    let answerB = () => {};
    hold = new Promise((resolve) => (answerB = resolve));
    fireEvent.change(inB.getByRole("spinbutton", { name: "Take length" }), { target: { value: "110" } });
    fireEvent.blur(inB.getByRole("spinbutton", { name: "Take length" }));
    fireEvent.click(inB.getByRole("button", { name: "Save take" }));
    await waitFor(() => expect(motion.apply).toHaveBeenCalledOnce());
    await act(() => a.client.refetchQueries({ queryKey: motionKeys.document("p1", "film.motion.json") }));
    fireEvent.click(await inA.findByRole("button", { name: "Load latest" }));
    await waitFor(() =>
      expect(inA.getByRole("spinbutton", { name: "Take length" })).toHaveProperty("value", "110"),
    );
    hear({ op: "motion-targets", targets: [target("o1", "box")] });
    hear({ op: "motion-selection", target: "box" });
    commitPose("box");
    fireEvent.click(inA.getByRole("button", { name: "Save take" }));
    await inA.findByRole("button", { name: "Saved" });

    answerB();
    expect(await inB.findByText(/another editor has since changed the take/)).toBeTruthy();
    fireEvent.click(inB.getByRole("button", { name: "Load latest" }));
    await inB.findByRole("button", { name: "Position keyframe 0" });
    fireEvent.change(inB.getByRole("spinbutton", { name: "Take length" }), { target: { value: "120" } });
    fireEvent.blur(inB.getByRole("spinbutton", { name: "Take length" }));
    fireEvent.click(inB.getByRole("button", { name: "Save take" }));
    await inB.findByRole("button", { name: "Saved" });
    const saved = disk.document as MotionDocument;
    expect(saved.durationFrames).toBe(120);
    expect(saved.tracks.find((each) => each.property === "position")?.keys).toEqual([key(0, [1, 2, 3])]);
  }, 60_000);
});

describe("the preview as viewport", () => {
  const ops = () => frameWindow.postMessage.mock.calls.map(([message, to]) => [message.op, to]);

  it("posts to the frame's own origin and hears only its window and origin", async () => {
    mount(false, frame);
    await screen.findByRole("button", { name: "Saved" });
    expect(ops()).toContainEqual(["motion-targets", origin]);
    expect(ops().every(([, to]) => to === origin)).toBe(true);
    hear({ op: "motion-targets", targets: [target("o1", "box")] }, "http://127.0.0.1:10");
    hear({ op: "motion-targets", targets: [target("o1", "box")] }, origin, {});
    expect(screen.getByRole("option", { name: "Waiting for preview…" })).toBeTruthy();
    hear({ op: "motion-targets", targets: [target("o1", "box"), target("o2")] });
    expect(screen.getByRole("option", { name: "o2 (not animated)" })).toBeTruthy();
  });

  it("keys a transform commit of the selected object and ignores one for a shared identity", async () => {
    disk = {
      document: doc({
        tracks: [
          {
            id: "t1",
            target: "gone",
            property: "opacity",
            keys: [{ frame: 0, value: 1, interpolation: "linear" }],
          },
        ],
      }),
      revision: "r0",
    };
    mount(false, frame);
    await screen.findByRole("button", { name: "Saved" });
    hear({
      op: "motion-targets",
      targets: [target("o1", "box"), target("o2", "twin"), target("o3", "twin")],
    });
    expect(
      screen.getByText("1 animated object(s) are missing from the preview. Their tracks are preserved."),
    ).toBeTruthy();
    hear({ op: "motion-selection", target: "twin" });
    expect(screen.getByRole("alert").textContent).toMatch(/^This identity is used by more than one object/);
    commitPose("twin");
    expect(screen.getByRole("button", { name: "Saved" })).toBeTruthy();
    hear({ op: "motion-selection", target: "box" });
    commitPose("box");
    expect(screen.getByRole("button", { name: "Save take" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Position keyframe 0" })).toBeTruthy();
  });

  it("moves the frame's readouts on a seek without drawing track rows, until a row's keys change", async () => {
    const keys = [0, 50, 99].map((at) => key(at, [at, 0, 0]));
    disk = {
      document: doc({ tracks: [track("t1", "position", keys), track("t2", "position", keys, "ball")] }),
      revision: "r0",
    };
    mount(false, frame);
    await screen.findByRole("button", { name: "Saved" });
    hear({ op: "motion-targets", targets: [target("o1", "box"), target("o2", "ball")] });
    hear({ op: "motion-selection", target: "box" });
    const frameField = screen.getByRole("spinbutton", { name: "Current frame" });
    const playhead = screen.getByRole("slider", { name: "Playhead" });
    const drawnAfter = (to: string, field: HTMLElement = frameField) => {
      rowDrawings.length = 0;
      fireEvent.change(field, { target: { value: to } });
      return rowDrawings.sort();
    };
    // Key 0 stays the nearest, and the selected row has no key at these frames.
    expect([drawnAfter("12"), drawnAfter("20"), drawnAfter("21", playhead)]).toEqual([[], [], []]);
    expect(screen.getByLabelText("Playhead time").textContent).toBe("0.70 s");
    expect(playhead).toHaveProperty("value", "21");
    // Key 50 becomes the nearest: each row offers it instead.
    expect(drawnAfter("40")).toEqual(["t1", "t2"]);
    expect(screen.getAllByRole("button", { name: "Position keyframe 50" })).toHaveLength(2);
    // On the key, only the selected row marks it.
    expect(drawnAfter("50")).toEqual(["t1"]);
  });

  it("tells the headset and the in-headset panel what the preview shows at the frame", async () => {
    const end: NonNullable<MotionShot["end"]> = { position: [10, 1, 5], quaternion: [0, 0, 0, 1], fov: 30 };
    disk = {
      document: doc({
        tracks: [
          track("t1", "position", [key(10, [0, 0, 0], { interpolation: "hold" })]),
          track("t2", "opacity", [key(0, 1)]),
        ],
        shots: [shot("s", 0, 21, { position: [0, 1, 5], fov: 50, end })],
      }),
      revision: "r0",
    };
    motion.startHeadset.mockResolvedValue({ id: "h1", url: "http://127.0.0.1:7777/headset" });
    motion.syncHeadset.mockResolvedValue([]);
    motion.stopHeadset.mockResolvedValue(undefined);
    mount(false, frame);
    await screen.findByRole("button", { name: "Saved" });
    hear({ op: "motion-targets", targets: [target("o1", "box")] });
    hear({ op: "motion-selection", target: "box" });
    const posted = (op: string) =>
      frameWindow.postMessage.mock.calls.map(([message]) => message).findLast((message) => message.op === op);
    fireEvent.change(screen.getByRole("combobox", { name: "Animation property" }), {
      target: { value: "opacity" },
    });
    fireEvent.change(screen.getByRole("spinbutton", { name: "Current frame" }), { target: { value: "10" } });
    fireEvent.click(screen.getByRole("checkbox", { name: "Preview film camera" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Edit in XR" }));
    fireEvent.click(screen.getByRole("button", { name: "Connect headset" }));
    await waitFor(() => expect(motion.syncHeadset).toHaveBeenCalled());
    const pushed = motion.syncHeadset.mock.calls[0][2] as { shot: unknown; info: unknown };
    // Halfway through the move, as the preview's film camera sees it.
    expect(pushed.shot).toMatchObject({ position: [5, 1, 5], fov: 40 });
    expect(pushed.shot).toEqual(posted("motion-frame").shot);
    // The panel keys transforms: with opacity chosen it shows the position's key.
    expect(pushed.info).toMatchObject({
      property: "position",
      interpolation: "hold",
      keyed: true,
      frame: 10,
    });
    expect(posted("motion-panel").info).toEqual(pushed.info);

    fireEvent.click(screen.getByRole("checkbox", { name: "Preview film camera" }));
    fireEvent.click(screen.getByRole("button", { name: "Edit opening camera" }));
    const cameraEdit = posted("motion-camera-edit").info;
    expect(cameraEdit).toMatchObject({
      id: "s",
      endpoint: "start",
      mode: "translate",
      frame: 0,
      locked: false,
    });
    expect(cameraEdit.shot).toMatchObject({ id: "s", end });
    expect(posted("motion-panel").info.cameraEdit).toEqual(cameraEdit);
  });

  it("says which key a click on its diamond selected, and the take's whole frame rate", async () => {
    disk = {
      document: doc({
        tracks: [
          track(
            "t1",
            "position",
            [0, 50].map((at) => key(at, [at, 0, 0])),
          ),
        ],
      }),
      revision: "r0",
    };
    mount(false, frame);
    await screen.findByRole("button", { name: "Saved" });
    hear({ op: "motion-targets", targets: [target("o1", "box")] });
    hear({ op: "motion-selection", target: "box" });
    expect(screen.getByText("30 fps")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Show curves" }));
    fireEvent.change(screen.getByRole("spinbutton", { name: "Current frame" }), { target: { value: "40" } });
    expect(screen.getByText("Select a key to edit its value and timing")).toBeTruthy();
    const diamond = screen.getByRole("button", { name: "Position keyframe 50" });
    fireEvent.pointerDown(diamond, { pointerId: 1, clientX: 0 });
    fireEvent.pointerUp(diamond, { pointerId: 1, clientX: 0 });
    expect(screen.getByText("Key at frame 50 selected")).toBeTruthy();
    expect(screen.queryByText("Select a key to edit its value and timing")).toBeNull();
  });

  it("ignores a selection from the preview in Interact mode and shows the preview's errors", async () => {
    mount(false, frame);
    await screen.findByRole("button", { name: "Saved" });
    hear({ op: "motion-targets", targets: [target("o1", "box")] });
    fireEvent.click(screen.getByRole("button", { name: "Interact" }));
    hear({ op: "motion-selection", target: "box" });
    expect(
      screen.getByText("Scene interactions are enabled. Switch to Edit scene to pick an object."),
    ).toBeTruthy();
    hear({ op: "motion-error", message: "The scene could not be posed." });
    expect(screen.getByRole("alert").textContent).toBe("The scene could not be posed.");
  });
});

describe("the timeline's controls", () => {
  const rangeField = (end: "start" | "end") =>
    screen.getByRole("spinbutton", { name: `Playback ${end} frame` }) as HTMLInputElement;
  const setRange = (end: "start" | "end", value: string) =>
    fireEvent.change(rangeField(end), { target: { value } });
  const range = () => [rangeField("start").value, rangeField("end").value];
  const playing = () => screen.queryByRole("button", { name: "Pause" }) !== null;
  const fullTake = () => screen.getByRole("button", { name: "Full take" });
  const frameShown = () =>
    Number(screen.getByRole<HTMLInputElement>("spinbutton", { name: "Current frame" }).value);

  it.each([
    { control: "In", use: () => setRange("start", "10"), range: ["10", "99"] },
    { control: "Out", use: () => setRange("end", "50"), range: ["0", "50"] },
    {
      control: "Loop",
      use: () => fireEvent.click(screen.getByRole("checkbox", { name: "Loop" })),
      range: ["0", "99"],
    },
    {
      control: "Full take",
      before: () => setRange("start", "10"),
      use: () => fireEvent.click(fullTake()),
      range: ["0", "99"],
    },
  ])("stops playback when $control changes", async ({ before, use, range: expected }) => {
    mount();
    await screen.findByRole("button", { name: "Saved" });
    before?.();
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    expect(playing()).toBe(true);
    use();
    expect(playing()).toBe(false);
    expect(range()).toEqual(expected);
  });

  it("keeps In at most Out, and Full take gives the whole take back", async () => {
    mount();
    await screen.findByRole("button", { name: "Saved" });
    expect(fullTake()).toHaveProperty("disabled", true);
    setRange("end", "50");
    setRange("start", "60");
    expect(range()).toEqual(["0", "50"]);
    setRange("start", "10");
    expect(range()).toEqual(["10", "50"]);
    fireEvent.click(fullTake());
    expect(range()).toEqual(["0", "99"]);
    expect(fullTake()).toHaveProperty("disabled", true);
  });

  it.each([
    { loop: true, stops: false, what: "over and over with Loop" },
    { loop: false, stops: true, what: "once, up to Out, without" },
  ])("plays the range $what", async ({ loop, stops }) => {
    mount();
    await screen.findByRole("button", { name: "Saved" });
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    try {
      setRange("end", "12");
      setRange("start", "10");
      if (loop) fireEvent.click(screen.getByRole("checkbox", { name: "Loop" }));
      fireEvent.click(screen.getByRole("button", { name: "Play" }));
      // A second at 30 fps runs well past a three-frame range.
      act(() => vi.advanceTimersByTime(1000));
      expect(playing()).toBe(!stops);
      if (stops) expect(frameShown()).toBe(12);
      else expect([10, 11, 12]).toContain(frameShown());
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    { running: false, deletes: true },
    { running: true, deletes: false },
  ])(
    "deletes the selected track's key at the playhead unless busy: $deletes",
    async ({ running, deletes }) => {
      disk = {
        document: doc({ tracks: [track("t1", "position", [key(0, [0, 0, 0]), key(50, [5, 0, 0])])] }),
        revision: "r0",
      };
      mount(running, frame);
      await screen.findByRole("button", { name: "Saved" });
      hear({ op: "motion-targets", targets: [target("o1", "box")] });
      hear({ op: "motion-selection", target: "box" });
      const seekTo = (at: string) =>
        fireEvent.change(screen.getByRole("spinbutton", { name: "Current frame" }), {
          target: { value: at },
        });
      seekTo("40");
      expect(screen.queryByRole("button", { name: "Delete selected key" })).toBeNull();
      seekTo("50");
      const remove = screen.getByRole("button", { name: "Delete selected key" });
      expect(remove).toHaveProperty("disabled", !deletes);
      if (!deletes) return;
      fireEvent.click(remove);
      expect(screen.queryByRole("button", { name: "Delete selected key" })).toBeNull();
      fireEvent.click(screen.getByRole("button", { name: "Save take" }));
      await screen.findByRole("button", { name: "Saved" });
      expect((disk.document as MotionDocument).tracks).toEqual([
        track("t1", "position", [key(0, [0, 0, 0])]),
      ]);
    },
  );

  it("asks for a transform key when curves are shown without a chosen channel", async () => {
    mount();
    await screen.findByRole("button", { name: "Saved" });
    const note = "Add a transform key, then choose its channel to edit easing.";
    fireEvent.click(screen.getByRole("button", { name: "Show curves" }));
    expect(screen.getByText(note)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Hide curves" }));
    expect(screen.queryByText(note)).toBeNull();
  });
});
