import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BulkCopyPanel, type BulkCopyPanelProps } from "../../../src/motion/bulk/BulkCopyPanel";
import { doc, key, track } from "../fixtures";

afterEach(cleanup);

const objects = [
  { target: "cube", name: "Cube" },
  { target: "a", name: "Crate A" },
  { target: "b", name: "Crate B" },
  { target: "twin", name: "Twin 1" },
  { target: "twin", name: "Twin 2" },
  { name: "Unbound" },
];
const take = doc({
  durationFrames: 150,
  tracks: [
    track("p", "position", [key(0, [0, 0, 0]), key(10, [1, 0, 0])], "cube"),
    track("m", "morph:smile", [key(0, 0)], "cube"),
  ],
});

function mount(over: Partial<BulkCopyPanelProps> = {}) {
  const props: BulkCopyPanelProps = {
    document: take,
    targets: objects,
    selected: "cube",
    locked: false,
    onApply: vi.fn(),
    ...over,
  };
  const view = render(<BulkCopyPanel {...props} />);
  return {
    props,
    rerender: (next: Partial<BulkCopyPanelProps>) => view.rerender(<BulkCopyPanel {...props} {...next} />),
  };
}

const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const check = (name: string) => fireEvent.click(screen.getByRole("checkbox", { name }));
const type = (name: string, value: string) =>
  fireEvent.change(screen.getByRole("spinbutton", { name }), {
    target: { value },
  });

describe("BulkCopyPanel", () => {
  it("offers only unique bound identities other than the source, and morph channels start unchecked", () => {
    mount();
    expect(screen.getByText("Source: Cube · 2 channels")).toBeTruthy();
    const labels = screen.getAllByRole("listitem").map((item) => item.textContent);
    expect(labels).toEqual(["Crate A", "Crate B"]);
    expect((screen.getByRole("checkbox", { name: "Position" }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole("checkbox", { name: "smile" }) as HTMLInputElement).checked).toBe(false);
  });

  it("previews, applies the result once, and stales the preview when a field changes", () => {
    const { props } = mount();
    check("Crate B");
    check("Crate A");
    type("Stagger per object (frames)", "5");
    fireEvent.click(button("Preview changes"));
    expect(screen.getByRole("status").textContent).toMatch(
      /^4 keys across 2 channels will be copied to 2 objects; 0 existing channels will be replaced\. Frames -?\d+–\d+\./,
    );
    type("Stagger per object (frames)", "6");
    expect(screen.getByRole("status").textContent).toBe(
      "Settings or animation changed. Preview again before applying.",
    );
    expect(button("Apply to 2 objects").disabled).toBe(true);
    fireEvent.click(button("Preview changes"));
    fireEvent.click(button("Apply to 2 objects"));
    expect(props.onApply).toHaveBeenCalledTimes(1);
    const applied = vi.mocked(props.onApply).mock.calls[0][0];
    // Stagger order follows the order of choosing: B first; the unchecked morph channel stays behind.
    expect(applied.tracks.slice(2).map((item) => [item.target, item.property, item.keys[0].frame])).toEqual([
      ["b", "position", 0],
      ["a", "position", 6],
    ]);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it.each([
    [
      "an empty seed",
      () => fireEvent.change(screen.getByRole("textbox", { name: "Random seed" }), { target: { value: "" } }),
      "Invalid bulk animation: random requires a seed of 1 to 128 characters",
    ],
    [
      "a blank timing field",
      () => type("Start offset (frames)", ""),
      "Complete the timing and position fields, using 0 for none.",
    ],
    [
      "copies past the take",
      () => type("Start offset (frames)", "140"),
      "Invalid bulk animation: copied keys fall outside the take; adjust offsets or duration",
    ],
  ])("shows %s in the error line", (_, change, message) => {
    mount();
    check("Crate A");
    change();
    fireEvent.click(button("Preview changes"));
    expect(screen.getByRole("alert").textContent).toBe(message);
  });

  it("stales the preview when the take changes and applies nothing while locked", () => {
    const { props, rerender } = mount();
    check("Crate A");
    fireEvent.click(button("Preview changes"));
    rerender({ locked: true });
    fireEvent.click(button("Apply to 1 object"));
    expect(props.onApply).not.toHaveBeenCalled();
    rerender({ locked: false, document: { ...take } });
    expect(button("Apply to 1 object").disabled).toBe(true);
  });
});
