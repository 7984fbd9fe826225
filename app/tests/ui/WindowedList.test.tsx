import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { WindowedList, windowFrom } from "../../src/ui/WindowedList";
import { withFixedRows } from "../support/fixedRows";

// A 300 px box of 20 px rows.
withFixedRows({ row: 20, box: 300 });

const numbers = (count: number) => Array.from({ length: count }, (_, index) => index);

function drawn(count: number, opensAt?: "start" | "end") {
  const { container } = render(
    <div style={{ overflowY: "auto" }}>
      <WindowedList
        items={numbers(count)}
        itemKey={String}
        renderItem={(item) => `row ${item}`}
        opensAt={opensAt}
      />
    </div>,
  );
  const list = container.firstElementChild?.firstElementChild as HTMLElement;
  return { rows: [...list.children].map((row) => row.textContent), list };
}

describe("WindowedList", () => {
  it.each([
    ["start", "row 0", "paddingTop"],
    ["end", "row 1999", "paddingBottom"],
    [undefined, "row 1999", "paddingBottom"],
  ] as const)(
    "opening at %s draws a window holding %s, the rest stood in by space",
    (opensAt, held, edge) => {
      const { rows, list } = drawn(2000, opensAt);
      expect(rows.length).toBeGreaterThan(10);
      expect(rows.length).toBeLessThan(200);
      expect(rows).toContain(held);
      expect(parseFloat(list.style[edge] || "0")).toBe(0);
      expect(parseFloat(list.style.paddingTop || "0") + parseFloat(list.style.paddingBottom || "0")).toBe(
        (2000 - rows.length) * 20,
      );
    },
  );

  it("draws a short list whole, in order, with no stand-in space", () => {
    const { rows, list } = drawn(windowFrom, "start");
    expect(rows).toEqual(numbers(windowFrom).map((item) => `row ${item}`));
    expect(list.style.paddingTop).toBe("");
  });
});
