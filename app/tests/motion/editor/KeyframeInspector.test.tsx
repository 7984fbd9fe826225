import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import type { MotionDocument, MotionKey, MotionProperty, Quat } from "../../../src/motion/document";
import { KeyframeInspector } from "../../../src/motion/editor/KeyframeInspector";
import type { MotionTarget } from "../../../src/motion/editor/motionBridge";
import type { TakeStore } from "../../../src/motion/editor/takeStore";
import { sampleTracks } from "../../../src/motion/sampling";
import { doc, key, track } from "../fixtures";
import { sceneObject, TakeHost, takeStore } from "./editorHost";

afterEach(cleanup);

const quarterTurn = [Math.SQRT1_2, 0, 0, Math.SQRT1_2];

const hero = (extra: Partial<MotionTarget> = {}) =>
  sceneObject("o1", "hero", {
    name: "Hero",
    position: [0, 0, 0],
    quaternion: [0, 0, 0, 1],
    scale: [1, 1, 1],
    morphs: new Map([
      ["Smile", 0.2],
      ["Blink", 0],
    ]),
    morphCount: 2,
    bones: new Map([["Jaw", [0, 0, 0, 1]]]),
    boneCount: 1,
    ...extra,
  });

interface Mount {
  document?: MotionDocument;
  frame?: number;
  object?: MotionTarget;
  channel?: MotionProperty;
  disabled?: boolean;
  cameraEditing?: boolean;
}

function mount(options: Mount = {}) {
  const store = takeStore(options.document ?? doc(), options.frame ?? 10);
  const object = options.object ?? hero();
  function Inspector() {
    const [channel, setChannel] = useState<MotionProperty>(options.channel ?? "position");
    return (
      <TakeHost store={store}>
        {(state, frame) => (
          <KeyframeInspector
            editor={{ state, dispatch: store.dispatch }}
            object={object}
            identity="hero"
            channel={channel}
            onChannel={setChannel}
            samples={sampleTracks(state.document, frame)}
            frame={frame}
            disabled={options.disabled ?? false}
            cameraEditing={options.cameraEditing ?? false}
          />
        )}
      </TakeHost>
    );
  }
  const { container } = render(<Inspector />);
  return { store, container };
}

const chooser = () => screen.getByRole("combobox", { name: "Animation property" });
const choose = (channel: string) => fireEvent.change(chooser(), { target: { value: channel } });
const keysOf = (store: TakeStore, property: MotionProperty) =>
  store.state().document.tracks.find((item) => item.target === "hero" && item.property === property)?.keys;
const button = (name: string) => screen.getByRole("button", { name });

/** The notes under the channel chooser. */
function channelNotes(container: HTMLElement): string[] {
  const chooserRow = chooser().closest("label")!;
  return [...container.querySelectorAll("p")]
    .filter((note) => chooserRow.compareDocumentPosition(note) & Node.DOCUMENT_POSITION_FOLLOWING)
    .filter((note) => note.getAttribute("role") !== "alert")
    .map((note) => note.textContent);
}

describe("the channel chooser", () => {
  it.each([
    {
      what: "an object with facial controls and bones",
      object: hero(),
      groups: [
        ["Object", "Position", "Rotation", "Scale", "Opacity", "Visibility"],
        ["Facial performance", "Smile", "Blink"],
        ["Rig rotations", "Jaw"],
      ],
    },
    {
      what: "a plain object",
      object: hero({ morphs: new Map(), bones: new Map() }),
      groups: [["Object", "Position", "Rotation", "Scale", "Opacity", "Visibility"]],
    },
  ])("groups the channels of $what", ({ object, groups }) => {
    mount({ object });
    const shown = [...chooser().querySelectorAll("optgroup")].map((group) => [
      group.label,
      ...[...group.querySelectorAll("option")].map((option) => option.textContent),
    ]);
    expect(shown).toEqual(groups);
  });

  it.each([
    {
      channel: "morph:Frown",
      entry: "Frown (unavailable)",
      note: "This character does not expose this facial control. Its saved keys are preserved.",
      field: "Frown amount",
      value: 0.4,
    },
    {
      channel: "bone:Tail",
      entry: "Tail rotation (unavailable)",
      note: "This bone is missing, ambiguous or outside this character’s editable rig. Its saved keys are preserved.",
      field: "Tail rotation X",
      value: quarterTurn,
    },
  ] as const)(
    "lists a saved $channel the object does not offer as unavailable, locks its editor and keeps its keys",
    ({ channel, entry, note, field, value }) => {
      const document = doc({ tracks: [track("t1", channel, [key(10, value)], "hero")] });
      const { store, container } = mount({ document, channel });
      const before = store.state().document;
      expect(chooser()).toHaveProperty("value", channel);
      expect(within(chooser()).getByRole("option", { name: entry })).toHaveProperty("selected", true);
      expect(channelNotes(container)).toContain(note);
      expect(screen.getByRole("spinbutton", { name: field })).toHaveProperty("disabled", true);
      expect(button("Set keyframe")).toHaveProperty("disabled", true);
      fireEvent.click(button("Set keyframe"));

      choose("opacity");
      expect(within(chooser()).queryByRole("option", { name: entry })).toBeNull();
      expect(store.state().document).toBe(before);
    },
  );
});

describe("the channel notes", () => {
  const manyBones = new Map(Array.from({ length: 512 }, (_, i): [string, Quat] => [`b${i}`, [0, 0, 0, 1]]));
  it.each<{ when: string; object?: MotionTarget; channel?: MotionProperty; notes: string[] }>([
    { when: "a plain channel", notes: [] },
    {
      when: "a facial control",
      channel: "morph:Smile",
      notes: [
        "Keys control this named blendshape across this character’s meshes. Other facial controls keep their own animation.",
      ],
    },
    {
      when: "a facial control the object does not offer",
      channel: "morph:Frown",
      notes: ["This character does not expose this facial control. Its saved keys are preserved."],
    },
    {
      when: "more facial controls than offered",
      object: hero({ morphCount: 60 }),
      notes: ["Showing 2 of 60 facial controls. Saved tracks outside this list still play."],
    },
    {
      when: "a bone",
      channel: "bone:Jaw",
      notes: [
        "Local rotation of this exact named bone. Saved keys override imported clips after they update. Unkeyed bones keep their clip animation.",
      ],
    },
    {
      when: "a bone the object does not offer",
      channel: "bone:Tail",
      notes: [
        "This bone is missing, ambiguous or outside this character’s editable rig. Its saved keys are preserved.",
      ],
    },
    {
      when: "ambiguous bones",
      object: hero({ ambiguousBones: ["Hand", "Finger"] }),
      notes: [
        "Duplicate bone names cannot be keyed: Hand, Finger. Give these bones unique names in the source rig.",
      ],
    },
    {
      when: "a rig past the inspection limit",
      object: hero({ bonesTruncated: true }),
      notes: [
        "This hierarchy exceeds the rig inspection limit of 8,192 objects or 128 nested levels. Bone binding is disabled until the hierarchy is reduced.",
      ],
    },
    {
      when: "512 bones offered of more",
      object: hero({ bones: manyBones, boneCount: 600 }),
      notes: [
        "Showing 512 unique bone controls from 600 named bones. Uniquely named saved channels outside this list still play.",
      ],
    },
    {
      when: "512 bones of more on a rig past the limit",
      object: hero({ bones: manyBones, boneCount: 600, bonesTruncated: true }),
      notes: [
        "This hierarchy exceeds the rig inspection limit of 8,192 objects or 128 nested levels. Bone binding is disabled until the hierarchy is reduced.",
      ],
    },
    {
      when: "opacity on an object that is not a mesh",
      object: hero({ opacity: null }),
      channel: "opacity",
      notes: ["Choose a mesh to edit material opacity."],
    },
  ])("for $when", ({ object, channel, notes }) => {
    const { container } = mount({ object, channel });
    expect(channelNotes(container)).toEqual(notes);
  });
});

describe("Set keyframe", () => {
  it.each<{ channel: MotionProperty; enter: () => void; keys: MotionKey[] }>([
    {
      channel: "opacity",
      enter: () =>
        fireEvent.change(screen.getByRole("spinbutton", { name: "Opacity amount" }), {
          target: { value: "0.25" },
        }),
      keys: [key(10, 0.25)],
    },
    {
      channel: "visible",
      enter: () => fireEvent.click(screen.getByRole("checkbox", { name: "Visible" })),
      keys: [key(10, false, { interpolation: "hold" })],
    },
    {
      channel: "morph:Smile",
      enter: () =>
        fireEvent.change(screen.getByRole("spinbutton", { name: "Smile amount" }), {
          target: { value: "0.6" },
        }),
      keys: [key(10, 0.6)],
    },
    {
      channel: "bone:Jaw",
      enter: () =>
        fireEvent.change(screen.getByRole("spinbutton", { name: "Jaw rotation X" }), {
          target: { value: "90" },
        }),
      keys: [key(10, quarterTurn.map((c) => expect.closeTo(c, 12)) as never)],
    },
  ])("keys the edited value of $channel at the frame", ({ channel, enter, keys }) => {
    const { store } = mount();
    choose(channel);
    enter();
    fireEvent.click(button("Set keyframe"));
    expect(keysOf(store, channel)).toEqual(keys);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the channel's value at the frame: degrees for a bone, a check for visibility", () => {
    const document = doc({ tracks: [track("t1", "bone:Jaw", [key(0, quarterTurn)], "hero")] });
    mount({ document, channel: "bone:Jaw" });
    const degrees = ["X", "Y", "Z"].map(
      (axis) => screen.getByRole("spinbutton", { name: `Jaw rotation ${axis}` }) as HTMLInputElement,
    );
    expect(degrees.map((field) => field.value)).toEqual(["90", "0", "0"]);
    expect(degrees[0].closest("label")?.textContent).toBe("X°");
    choose("visible");
    expect(screen.getByRole("checkbox", { name: "Visible" })).toHaveProperty("checked", true);
  });

  it("keeps the easing and controls of the key already at the frame", () => {
    const curved = key(10, 0.5, { interpolation: "bezier", bezier: [0.1, 0.2, 0.3, 0.9] });
    const document = doc({ tracks: [track("t1", "opacity", [curved], "hero")] });
    const { store } = mount({ document, channel: "opacity" });
    fireEvent.change(screen.getByRole("spinbutton", { name: "Opacity amount" }), {
      target: { value: "0.8" },
    });
    fireEvent.click(button("Set keyframe"));
    expect(keysOf(store, "opacity")).toEqual([{ ...curved, value: 0.8 }]);
  });

  it.each([
    { channel: "opacity", field: "Opacity amount", text: "1.5", message: "opacity must be between 0 and 1" },
    {
      channel: "morph:Smile",
      field: "Smile amount",
      text: "",
      message: "morph:Smile must be between 0 and 1",
    },
  ] as const)("refuses $text for $channel with the take's rule", ({ channel, field, text, message }) => {
    const { store } = mount({ channel });
    fireEvent.change(screen.getByRole("spinbutton", { name: field }), { target: { value: text } });
    fireEvent.click(button("Set keyframe"));
    expect(screen.getByRole("alert").textContent).toBe(`Invalid motion document: ${message}`);
    expect(keysOf(store, channel)).toBeUndefined();
  });

  it("drops a typed value when the frame moves", () => {
    const document = doc({ tracks: [track("t1", "opacity", [key(0, 0), key(20, 1)], "hero")] });
    const { store } = mount({ document, channel: "opacity" });
    const amount = screen.getByRole("spinbutton", { name: "Opacity amount" });
    expect(amount).toHaveProperty("value", "0.5");
    fireEvent.change(amount, { target: { value: "0.9" } });
    act(() => store.dispatch({ type: "seek", frame: 15 }));
    expect(amount).toHaveProperty("value", "0.75");
  });
});

describe("the channel's easing", () => {
  it("adds a key holding the current value when the easing changes where none is", () => {
    const { store } = mount({ channel: "morph:Smile" });
    fireEvent.click(button("Smile easing"));
    fireEvent.change(screen.getByRole("combobox", { name: "Outgoing keyframe easing" }), {
      target: { value: "smooth" },
    });
    expect(keysOf(store, "morph:Smile")).toEqual([key(10, 0.2, { interpolation: "smooth" })]);
  });

  it.each([
    { channel: "opacity", easing: "Opacity easing", range: "0–1" },
    { channel: "morph:Smile", easing: "Smile easing", range: "0–1" },
    { channel: "bone:Jaw", easing: "Jaw rotation easing", range: "-4–4" },
  ] as const)("keeps the handles of $channel within $range", ({ channel, easing, range }) => {
    mount({ channel });
    fireEvent.click(button(easing));
    fireEvent.change(screen.getByRole("combobox", { name: "Outgoing keyframe easing" }), {
      target: { value: "bezier" },
    });
    const y1 = screen.getByRole("spinbutton", { name: "Y1" });
    fireEvent.change(y1, { target: { value: "4.5" } });
    fireEvent.blur(y1);
    expect(screen.getByText(`Time handles must be 0–1; value handles must be ${range}.`)).toBeTruthy();
  });

  it("offers none for visibility", () => {
    mount({ channel: "visible" });
    expect(
      screen.getAllByRole("button", { name: /easing$/ }).map((easing) => easing.getAttribute("aria-label")),
    ).toEqual(["Position easing", "Rotation easing", "Scale easing"]);
  });
});

describe("the transform section", () => {
  it("keys the pose at the frame in all three channels as one step", () => {
    const document = doc({
      tracks: [track("t1", "position", [key(0, [0, 0, 0]), key(20, [2, 0, 0])], "hero")],
    });
    const { store } = mount({ document, object: hero({ scale: [2, 2, 2] }) });
    const before = store.state().document;
    const section = screen.getByRole("region", { name: "Object transform" });
    expect(within(section).getByRole("heading").textContent).toBe("Transform Frame 10");
    expect(
      within(section).getByText("Changes add a key at frame 10. Enter applies; Escape cancels."),
    ).toBeTruthy();
    fireEvent.click(button("Key all transforms"));
    expect(keysOf(store, "position")).toEqual([key(0, [0, 0, 0]), key(10, [1, 0, 0]), key(20, [2, 0, 0])]);
    expect(keysOf(store, "quaternion")).toEqual([key(10, [0, 0, 0, 1])]);
    expect(keysOf(store, "scale")).toEqual([key(10, [2, 2, 2])]);
    act(() => store.dispatch({ type: "undo" }));
    expect(store.state().document).toBe(before);
  });

  it.each([
    { lock: "the inspector", disabled: true, cameraEditing: false, channelEditor: false },
    { lock: "a camera edit", disabled: false, cameraEditing: true, channelEditor: true },
  ])("locks the transforms during $lock; the channel editor only with the inspector", (lock) => {
    mount({ channel: "opacity", disabled: lock.disabled, cameraEditing: lock.cameraEditing });
    for (const name of ["Add position key", "Add rotation key", "Add scale key", "Key all transforms"]) {
      expect(button(name)).toHaveProperty("disabled", true);
    }
    expect(screen.getByRole("spinbutton", { name: "Position X" })).toHaveProperty("disabled", true);
    expect(button("Position")).toHaveProperty("disabled", false);
    expect(button("Set keyframe")).toHaveProperty("disabled", !lock.channelEditor);
    expect(screen.getByRole("spinbutton", { name: "Opacity amount" })).toHaveProperty(
      "disabled",
      !lock.channelEditor,
    );
  });
});
