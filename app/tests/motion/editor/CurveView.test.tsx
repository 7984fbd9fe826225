import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { MotionDocument } from "../../../src/motion/document";
import { CurveView } from "../../../src/motion/editor/CurveView";
import { doc, key, track } from "../fixtures";
import { TakeHost, takeStore } from "./editorHost";

afterEach(cleanup);

const position = track("t1", "position", [
  key(0, [0, 0, 0]),
  key(99, [1, 2, 3], { interpolation: "smooth" }),
]);
const opacity = track("t1", "opacity", [key(0, 0), key(50, 1, { interpolation: "hold" }), key(99, 0.5)]);
const visible = track("t1", "visible", [
  key(0, true, { interpolation: "hold" }),
  key(50, false, { interpolation: "hold" }),
]);

function mount(document: MotionDocument, frame = 0, disabled = false) {
  const store = takeStore(document, frame);
  render(
    <TakeHost store={store}>
      {(state, at) => {
        const shown = state.document.tracks[0];
        return (
          <CurveView
            document={state.document}
            track={shown}
            frame={at}
            disabled={disabled}
            onSeek={(to) => store.dispatch({ type: "seek", frame: to })}
            onKey={(whole) =>
              store.dispatch({
                type: "edit",
                edit: { type: "key", target: shown.target, property: shown.property, key: whole },
              })
            }
          />
        );
      }}
    </TakeHost>,
  );
  return store;
}

const curves = () => screen.getByRole("region", { name: "Animation curves" });
const easingChoice = () => screen.getByRole("combobox", { name: "Outgoing keyframe easing" });

describe("CurveView", () => {
  it.each([
    {
      what: "position",
      shown: position,
      legend: ["X", "Y", "Z"],
      graph: "Position curves, values -0.36 to 3.36",
    },
    { what: "opacity", shown: opacity, legend: ["Opacity"], graph: "Opacity curves, values -0.12 to 1.12" },
    {
      what: "visibility",
      shown: visible,
      legend: ["Visibility"],
      graph: "Visibility curves, values -0.12 to 1.12",
    },
  ])("names the graph of $what by its range and its lines in the legend", ({ shown, legend, graph }) => {
    mount(doc({ tracks: [shown] }), 30);
    const header = within(curves()).getByText("Value over time").parentElement!;
    expect([...header.children].map((part) => part.textContent)).toEqual([
      "Value over time",
      ...legend,
      "Select a key to edit its value and timing",
    ]);
    const drawn = screen.getByRole("img", { name: graph });
    expect(drawn.querySelectorAll("polyline")).toHaveLength(legend.length);
  });

  it("draws a hold key as a step at the next key", () => {
    mount(doc({ tracks: [visible] }));
    const points = screen
      .getByRole("img")
      .querySelector("polyline")!
      .getAttribute("points")!
      .split(" ")
      .map((point) => point.split(",").map(Number));
    const x = (frame: number) => (frame / 99) * 1000;
    const at = (frame: number) => points.find(([px]) => Math.abs(px - x(frame)) < 1e-6)![1];
    // Shown up to just before frame 50, hidden from it on: one vertical jump.
    expect(at(49.999)).toBe(at(0));
    expect(at(50)).toBe(at(99));
    expect(at(50)).toBeGreaterThan(at(0));
  });

  it("offers each key with its frame and easing", () => {
    mount(doc({ tracks: [opacity] }));
    const keys = within(curves()).getAllByRole("button", { name: /^Curve keyframe/ });
    expect(
      keys.map((each) => [each.getAttribute("aria-label"), each.querySelector("title")?.textContent]),
    ).toEqual([
      ["Curve keyframe 0", "Frame 0 · linear"],
      ["Curve keyframe 50", "Frame 50 · hold"],
      ["Curve keyframe 99", "Frame 99 · linear"],
    ]);
  });

  it.each([
    { how: "a click", press: (on: Element) => fireEvent.click(on) },
    { how: "Enter", press: (on: Element) => fireEvent.keyDown(on, { key: "Enter" }) },
    { how: "Space", press: (on: Element) => fireEvent.keyDown(on, { key: " " }) },
  ])("seeks to a key on $how", ({ press }) => {
    const store = mount(doc({ tracks: [opacity] }), 10);
    press(screen.getByRole("button", { name: "Curve keyframe 50" }));
    expect(store.frame()).toBe(50);
    expect(screen.getByRole("button", { name: "Easing" }).title).toBe("Easing · hold");
  });

  it("edits the easing of the key at the playhead, keeping its value", () => {
    const store = mount(doc({ tracks: [opacity] }), 50);
    fireEvent.click(screen.getByRole("button", { name: "Easing" }));
    fireEvent.change(easingChoice(), { target: { value: "smooth" } });
    expect(store.state().document.tracks[0].keys[1]).toEqual(key(50, 1, { interpolation: "smooth" }));
  });

  it.each([
    { what: "opacity", shown: opacity, range: "0–1" },
    { what: "position", shown: position, range: "-4–4" },
  ])("keeps the handles of $what within $range", ({ shown, range }) => {
    const store = mount(doc({ tracks: [shown] }), 0);
    fireEvent.click(screen.getByRole("button", { name: "Easing" }));
    fireEvent.change(easingChoice(), { target: { value: "bezier" } });
    const y2 = screen.getByRole("spinbutton", { name: "Y2" });
    fireEvent.change(y2, { target: { value: "4.5" } });
    fireEvent.blur(y2);
    expect(screen.getByText(`Time handles must be 0–1; value handles must be ${range}.`)).toBeTruthy();
    expect(store.state().document.tracks[0].keys[0].bezier).toEqual([0.25, 0.1, 0.25, 1]);
  });

  it.each([
    { what: "no key at the playhead", shown: opacity, frame: 30, note: true },
    { what: "visibility", shown: visible, frame: 0, note: false },
  ])("offers no easing for $what", ({ shown, frame, note }) => {
    mount(doc({ tracks: [shown] }), frame);
    expect(screen.queryByRole("button", { name: "Easing" })).toBeNull();
    expect(screen.queryByText("Select a key on this curve to edit its easing.") !== null).toBe(note);
  });

  it("locks the easing while disabled", () => {
    mount(doc({ tracks: [opacity] }), 0, true);
    fireEvent.click(screen.getByRole("button", { name: "Easing" }));
    expect(easingChoice()).toHaveProperty("disabled", true);
  });
});
