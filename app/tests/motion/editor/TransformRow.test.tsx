import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TransformRow, type TransformRowProps } from "../../../src/motion/editor/TransformRow";
import { rowCommit } from "../../../src/motion/editor/transformFields";

afterEach(cleanup);

const third = 1 / 3;

function mount(over: Partial<TransformRowProps> = {}) {
  const onKeyValue = vi.fn();
  const props: TransformRowProps = {
    property: "position",
    label: "Position",
    value: [third, 2, -0],
    keyAtFrame: undefined,
    frame: 12,
    disabled: false,
    selected: false,
    onChannel: vi.fn(),
    onKeyValue,
    onKey: vi.fn(),
    ...over,
  };
  render(<TransformRow {...props} />);
  return { onKeyValue, props };
}

describe("TransformRow", () => {
  it("shows the pose rounded to five decimals without trailing zeros", () => {
    mount();
    expect(screen.getByRole("spinbutton", { name: "Position X" })).toHaveProperty("value", "0.33333");
    expect(screen.getByRole("spinbutton", { name: "Position Z" })).toHaveProperty("value", "0");
  });

  it("keys the exact pose from Add key, not the rounded texts", () => {
    const { onKeyValue } = mount();
    fireEvent.click(screen.getByRole("button", { name: "Add position key" }));
    expect(onKeyValue).toHaveBeenCalledWith("position", [third, 2, -0]);
  });

  it("keys a changed field with the exact values of the untouched ones when the field is left", () => {
    const { onKeyValue } = mount();
    const y = screen.getByRole("spinbutton", { name: "Position Y" });
    fireEvent.change(y, { target: { value: "5" } });
    fireEvent.blur(y);
    expect(onKeyValue).toHaveBeenCalledWith("position", [third, 5, -0]);
  });

  it("keys a 90 degree turn about X typed into the rotation row", () => {
    const { onKeyValue } = mount({ property: "quaternion", label: "Rotation", value: [0, 0, 0, 1] });
    const x = screen.getByRole("spinbutton", { name: "Rotation X" });
    fireEvent.change(x, { target: { value: "90" } });
    fireEvent.keyDown(x, { key: "Enter" });
    fireEvent.blur(x);
    const [property, value] = onKeyValue.mock.calls[0];
    expect(property).toBe("quaternion");
    [Math.SQRT1_2, 0, 0, Math.SQRT1_2].forEach((c, i) => expect(value[i]).toBeCloseTo(c, 12));
  });

  it("refuses an emptied field, and Escape restores the pose", () => {
    const { onKeyValue } = mount();
    const x = screen.getByRole("spinbutton", { name: "Position X" });
    fireEvent.change(x, { target: { value: "" } });
    fireEvent.blur(x);
    expect(onKeyValue).not.toHaveBeenCalled();
    expect(screen.getByRole("alert").textContent).toBe("Enter a finite number for each axis.");
    fireEvent.keyDown(x, { key: "Escape" });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(x).toHaveProperty("value", "0.33333");
  });

  it("sends nothing while disabled", () => {
    const { onKeyValue } = mount({ disabled: true });
    expect(screen.getByRole("button", { name: "Add position key" })).toHaveProperty("disabled", true);
    expect(onKeyValue).not.toHaveBeenCalled();
  });
});

describe("rowCommit", () => {
  it.each([
    { name: "unchanged and not forced", texts: ["1", "2", "3"], force: false, expected: { kind: "none" } },
    {
      name: "unchanged and forced",
      texts: ["1", "2", "3"],
      force: true,
      expected: { kind: "key", value: [1, 2, 3] },
    },
    { name: "a text that is no number", texts: ["abc", "2", "3"], force: false, expected: { kind: "error" } },
    { name: "an infinite number", texts: ["1e999", "2", "3"], force: true, expected: { kind: "error" } },
    { name: "a blank field", texts: [" ", "2", "3"], force: false, expected: { kind: "error" } },
    {
      name: "a new number",
      texts: ["1", "2", "4.5"],
      force: false,
      expected: { kind: "key", value: [1, 2, 4.5] },
    },
  ])("for $name", ({ texts, force, expected }) => {
    expect(rowCommit({ texts, value: [1, 2, 3], rotation: false, force })).toEqual(expected);
  });
});
