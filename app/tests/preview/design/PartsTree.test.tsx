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
});
