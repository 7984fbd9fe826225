import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { PartsTree } from "../../../src/preview/design/PartsTree";
import type { UiNode } from "../../../src/preview/design/parts";
import type { UiDesignState } from "../../../src/preview/design/useUiDesigner";
import { withFixedRows } from "../../support/fixedRows";

// A 300 px box of 20 px rows.
withFixedRows({ row: 20, box: 300 });

/** A panel holding `count - 1` buttons. */
function panelOf(count: number): UiNode[] {
  const panel: UiNode = { id: "p", use: "App.jsx:3:7", kind: "Panel", name: "Panel Large", visible: true };
  const buttons = Array.from({ length: count - 1 }, (_, i): UiNode => ({
    id: `b${i}`,
    parent: "p",
    use: `App.jsx:${4 + i}:9`,
    signature: `s${i}`,
    kind: "Button",
    name: `Button B${i}`,
    visible: true,
  }));
  return [panel, ...buttons];
}

function drawTree(nodes: UiNode[]) {
  const pick = vi.fn();
  const design = { nodes, selected: null, locked: false, applyTo: vi.fn(), pick } as unknown as UiDesignState;
  render(
    <div style={{ overflowY: "auto" }}>
      <PartsTree design={design} top={nodes[0]} />
    </div>,
  );
  return { pick, rows: screen.queryAllByRole("treeitem") };
}

describe("PartsTree", () => {
  it("draws a small interface whole", () => {
    const { rows } = drawTree(panelOf(20));
    expect(rows).toHaveLength(20);
    expect(rows.at(-1)?.textContent).toBe("ButtonB18");
  });

  it("draws a large interface's rows in view and a margin, each still picked by its row", () => {
    const nodes = panelOf(1000);
    const { rows, pick } = drawTree(nodes);
    expect(rows.length).toBeGreaterThan(15);
    expect(rows.length).toBeLessThan(200);
    expect(rows[0].textContent).toBe("PanelLarge");
    fireEvent.click(rows[3]);
    expect(pick).toHaveBeenCalledWith(nodes[3]);
    expect(rows[3].dataset.partIndex).toBe("3");
  });

  it("a large tree shows a changed selection or changed parts; other designer changes keep its rows", () => {
    const nodes = panelOf(1000);
    const base = { nodes, selected: null, locked: false, applyTo: vi.fn(), pick: vi.fn() };
    const view = render(
      <div style={{ overflowY: "auto" }}>
        <PartsTree design={base as unknown as UiDesignState} top={nodes[0]} />
      </div>,
    );
    const renamed = nodes.map((node) => (node.id === "b1" ? { ...node, name: "Button Renamed" } : node));
    const cases: [string, Partial<UiDesignState>, string, string | null][] = [
      // what changed, the design's new members, row 2's text, the selected row's text
      ["the preview's layout only", { rect: null, busy: true }, "ButtonB1", null],
      ["the selection", { selected: { source: "App.jsx:5:9", signature: "s1" } }, "ButtonB1", "ButtonB1"],
      ["the parts", { nodes: renamed }, "ButtonRenamed", null],
    ];
    for (const [what, change, rowText, selectedText] of cases) {
      const design = { ...base, ...change } as unknown as UiDesignState;
      view.rerender(
        <div style={{ overflowY: "auto" }}>
          <PartsTree design={design} top={(design.nodes ?? nodes)[0]} />
        </div>,
      );
      const rows = screen.getAllByRole("treeitem");
      expect(rows[2].textContent, what).toBe(rowText);
      const selected = rows.filter((row) => row.getAttribute("aria-selected") === "true");
      expect(
        selected.map((row) => row.textContent),
        what,
      ).toEqual(selectedText ? [selectedText] : []);
    }
  });
});
