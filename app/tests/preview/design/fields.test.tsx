import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { UiProp } from "../../../src/agent";
import { FieldEditor, FieldRow, NumberField, TextField } from "../../../src/preview/design/fields";
import { fieldNumber, listFromText, scrubbed, setByCode } from "../../../src/preview/design/fieldValues";
import { uiKitFields } from "../../../src/preview/design/kit";

afterEach(cleanup);

const field = (kind: string, name: string) => uiKitFields[kind].find((entry) => entry.name === name)!;
const weight = { step: 50, min: 100, max: 900 };

describe("numbers", () => {
  it.each<[string, number, number]>([
    ["Weight 500 scrubbed 10 px is 750", 10, 750],
    ["never above 900", 200, 900],
    ["never below 100", -500, 100],
    ["one step per 2 px, rounded", 3, 600],
  ])("%s", (_name, dx, expected) => {
    expect(scrubbed(500, dx, weight)).toBe(expected);
  });

  it("rounds to one decimal more than the step", () => {
    expect(fieldNumber(0.123456, { step: 0.005 })).toBe(0.1235);
    expect(fieldNumber(0.1 + 0.2, { step: 0.01 })).toBe(0.3);
  });

  it("scrubbing the field's handle sends the value on release", () => {
    const onCommit = vi.fn();
    render(<NumberField label="Weight" value={500} range={weight} locked={false} onCommit={onCommit} />);
    const handle = screen.getByTitle("Drag to change");
    fireEvent.pointerDown(handle, { clientX: 100, button: 0 });
    fireEvent.pointerMove(handle, { clientX: 110 });
    expect(screen.getByRole("textbox", { name: "Weight" })).toHaveProperty("value", "750");
    fireEvent.pointerUp(handle, { clientX: 110 });
    expect(onCommit).toHaveBeenCalledWith(750);
  });

  it("typing commits only finite, changed numbers; arrows step at once", () => {
    const onCommit = vi.fn();
    render(<NumberField label="Weight" value={500} range={weight} locked={false} onCommit={onCommit} />);
    const input = screen.getByRole("textbox", { name: "Weight" });
    for (const text of ["", "abc", "500"]) {
      fireEvent.change(input, { target: { value: text } });
      fireEvent.blur(input);
    }
    expect(onCommit).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: "ArrowUp", shiftKey: true });
    expect(onCommit).toHaveBeenLastCalledWith(900);
  });
});

describe("leaving a field just committed", () => {
  // The designer hands a field its new value only once the preview has read the changed code.
  it("a text field sends its edit once; Enter sends it again, and a new value starts afresh", () => {
    const onCommit = vi.fn();
    const { rerender } = render(<TextField label="Label" value="Go" onCommit={onCommit} />);
    const input = screen.getByRole("textbox", { name: "Label" });
    fireEvent.change(input, { target: { value: "Begin" } });
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.blur(input);
    expect(onCommit.mock.calls).toEqual([["Begin"]]);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onCommit.mock.calls).toEqual([["Begin"], ["Begin"]]);

    rerender(<TextField label="Label" value="Start" onCommit={onCommit} />);
    fireEvent.change(input, { target: { value: "Begin" } });
    fireEvent.blur(input);
    expect(onCommit.mock.calls).toEqual([["Begin"], ["Begin"], ["Begin"]]);
  });

  it("a number field sends a typed or stepped number once", () => {
    const onCommit = vi.fn();
    render(<NumberField label="Weight" value={500} range={weight} locked={false} onCommit={onCommit} />);
    const input = screen.getByRole("textbox", { name: "Weight" });
    fireEvent.change(input, { target: { value: "700" } });
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.blur(input);
    fireEvent.keyDown(input, { key: "ArrowUp" });
    fireEvent.blur(input);
    expect(onCommit.mock.calls).toEqual([[700], [750]]);
  });
});

describe("the list field", () => {
  it.each<[string, string, string[] | undefined]>([
    ["empty entries are dropped", "a, , b", ["a", "b"]],
    [
      "thirteen entries are cut to twelve",
      Array.from({ length: 13 }, (_, i) => `o${i}`).join(","),
      Array.from({ length: 12 }, (_, i) => `o${i}`),
    ],
    ["nothing left sends nothing", " , ,", undefined],
  ])("%s", (_name, text, expected) => {
    expect(listFromText(text)).toEqual(expected);
  });

  it("a Segmented part's options typed as a, , b are sent as a, b", () => {
    const onCommit = vi.fn();
    render(
      <FieldEditor
        field={field("Segmented", "options")}
        prop={undefined}
        locked={false}
        onCommit={onCommit}
      />,
    );
    const input = screen.getByRole("textbox", { name: "Options" });
    expect(input).toHaveProperty("value", "One, Two, Three");
    fireEvent.change(input, { target: { value: "a, , b" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onCommit).toHaveBeenCalledWith(["a", "b"]);
  });
});

describe("fields set by code", () => {
  const colours = [{ name: "accent", kind: "color", value: "#ffb347" }];
  it.each<[string, UiProp | undefined, boolean]>([
    ["absent", undefined, false],
    ["a literal", { name: "color", value: "#fff", literal: true, code: 'color="#fff"' }, false],
    [
      "a theme colour",
      { name: "color", value: null, literal: false, token: "accent", code: "color={theme.accent}" },
      false,
    ],
    [
      "a token the theme lacks",
      { name: "color", value: null, literal: false, token: "gone", code: "color={theme.gone}" },
      true,
    ],
    ["an expression", { name: "color", value: null, literal: false, code: "color={pick()}" }, true],
  ])("%s", (_name, prop, expected) => {
    expect(setByCode(prop, colours)).toBe(expected);
  });

  it("shows the code without its name, cannot be edited and offers no removal", () => {
    const onCommit = vi.fn();
    const prop = { name: "width", value: null, literal: false, code: "width={size * 2}" };
    render(
      <FieldRow
        field={field("Panel", "width")}
        prop={prop}
        colours={[]}
        locked={false}
        onCommit={onCommit}
      />,
    );
    expect(screen.getByText("{size * 2}").getAttribute("title")).toBe("{size * 2} (set by code)");
    expect(screen.queryByRole("textbox")).toBeNull();
    expect(screen.queryByTitle("Remove: use the kit's default")).toBeNull();
  });
});
