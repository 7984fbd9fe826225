import { cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { MotionKey } from "../../src/motion/document";
import { EasingToggle } from "../../src/motion/EasingToggle";
import { renderWithKey } from "./keyState";

afterEach(cleanup);

const curved: MotionKey = { frame: 0, value: 1, interpolation: "bezier", bezier: [0.2, 0.3, 0.4, 0.9] };

function setup(label?: string) {
  return renderWithKey(curved, (value, onChange) => (
    <EasingToggle label={label} value={value} onChange={onChange} />
  ));
}

describe("EasingToggle", () => {
  it("opens and closes the editor from a button titled with the easing", () => {
    setup();
    const button = screen.getByRole("button", { name: "Easing" });
    expect(button.title).toBe("Easing · Custom");
    expect(button.textContent).toBe("Easing");
    expect(button.getAttribute("aria-expanded")).toBe("false");
    expect(screen.queryByRole("region", { name: "Easing controls" })).toBeNull();

    fireEvent.click(button);
    expect(button.getAttribute("aria-expanded")).toBe("true");
    const region = screen.getByRole("region", { name: "Easing controls" });
    expect(region.querySelector("section")?.getAttribute("aria-label")).toBe("Keyframe easing");

    fireEvent.change(screen.getByRole("combobox", { name: "Outgoing keyframe easing" }), {
      target: { value: "linear" },
    });
    expect(button.title).toBe("Easing · linear");
    fireEvent.click(button);
    expect(screen.queryByRole("region")).toBeNull();
  });

  it("closes on Escape, returns focus and discards the commit of the field being left", () => {
    const onChange = setup("Camera easing");
    const button = screen.getByRole("button", { name: "Camera easing" });
    fireEvent.click(button);
    const x1 = screen.getByRole("spinbutton", { name: "X1" });
    x1.focus();
    fireEvent.change(x1, { target: { value: "0.6" } });
    fireEvent.keyDown(x1, { key: "Escape" });
    expect(screen.queryByRole("region", { name: "Camera easing controls" })).toBeNull();
    expect(document.activeElement).toBe(button);
    expect(onChange).not.toHaveBeenCalled();

    fireEvent.click(button);
    fireEvent.click(screen.getByRole("button", { name: "Ease out" }));
    expect(onChange).toHaveBeenLastCalledWith({ ...curved, bezier: [0, 0, 0.58, 1] });
  });
});
