import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SceneTreePanel } from "../../src/preview/SceneTreePanel";
import type { SceneNode } from "../../src/preview/sceneRows";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function setup() {
  const frameWindow = { postMessage: vi.fn() };
  const frame = { current: { contentWindow: frameWindow } as unknown as HTMLIFrameElement };
  const onSelect = vi.fn();
  render(<SceneTreePanel frame={frame} selectedId="ball" onSelect={onSelect} />);
  const answer = (nodes: unknown) =>
    act(() => {
      window.dispatchEvent(
        new MessageEvent("message", {
          data: { type: "quillmoor-xr", op: "tree", nodes },
          source: frameWindow as unknown as Window,
        }),
      );
    });
  return { frameWindow, onSelect, answer };
}

const scene: SceneNode[] = [
  {
    id: "stage",
    parent: null,
    type: "Group",
    name: "Stage",
    visible: true,
    source: "src/scene/Stage.jsx:4:5-20:13",
  },
  { id: "ball", parent: "stage", type: "Mesh", name: "Ball", visible: true, source: "App.jsx:10:7-13:14" },
  { id: "light", parent: "stage", type: "AmbientLight", visible: false },
];

const rows = () => screen.queryAllByRole("treeitem");

describe("SceneTreePanel", () => {
  it("asks for the tree at once and every second, and waits for the first answer", () => {
    vi.useFakeTimers();
    const { frameWindow } = setup();
    expect(screen.getByText("Waiting for the preview…")).toBeTruthy();
    expect(frameWindow.postMessage).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(3000));
    expect(frameWindow.postMessage).toHaveBeenCalledTimes(4);
    expect(frameWindow.postMessage).toHaveBeenLastCalledWith({ type: "quillmoor-xr", op: "tree" }, "*");
  });

  it("draws rows: name then type, a type alone once, file and line, tooltips, the selection", () => {
    const { answer } = setup();
    answer(scene);
    expect(rows().map((row) => row.textContent)).toEqual([
      "StageGroupStage.jsx:4",
      "BallMeshApp.jsx:10",
      "AmbientLight",
    ]);
    expect(rows()[0].getAttribute("title")).toBe("Group — src/scene/Stage.jsx:4:5-20:13");
    expect(rows()[2].getAttribute("title")).toBe("AmbientLight (not written by JSX in this project)");
    expect(rows()[1].getAttribute("aria-selected")).toBe("true");
    expect(rows()[1].style.paddingLeft).toBe("16px");
    expect(screen.getByLabelText("hidden")).toBeTruthy();
    expect(screen.queryByText(" rig")).toBeNull();
  });

  it("selects on a row click, and a chevron click collapses without selecting", () => {
    const { answer, onSelect } = setup();
    answer(scene);
    fireEvent.click(screen.getByRole("button", { name: "Collapse" }));
    expect(onSelect).not.toHaveBeenCalled();
    expect(rows()).toHaveLength(1);
    fireEvent.click(rows()[0]);
    expect(onSelect).toHaveBeenCalledWith(scene[0]);
  });

  it("a later answer redraws what changed, keeps the other rows, and clicks reach the latest handler", () => {
    const frameWindow = { postMessage: vi.fn() };
    const frame = { current: { contentWindow: frameWindow } as unknown as HTMLIFrameElement };
    const first = vi.fn();
    const latest = vi.fn();
    const { rerender } = render(<SceneTreePanel frame={frame} selectedId={null} onSelect={first} />);
    const answer = (nodes: unknown) =>
      act(() => {
        window.dispatchEvent(
          new MessageEvent("message", {
            data: { type: "quillmoor-xr", op: "tree", nodes },
            source: frameWindow as unknown as Window,
          }),
        );
      });
    answer(scene);
    const stageRow = rows()[0];
    answer([scene[0], { ...scene[1], name: "Moon" }, { ...scene[2], visible: true }]);
    expect(rows().map((row) => row.textContent)).toEqual([
      "StageGroupStage.jsx:4",
      "MoonMeshApp.jsx:10",
      "AmbientLight",
    ]);
    expect(screen.queryByLabelText("hidden")).toBeNull();
    expect(rows()[0]).toBe(stageRow);
    rerender(<SceneTreePanel frame={frame} selectedId="stage" onSelect={latest} />);
    expect(rows()[0].getAttribute("aria-selected")).toBe("true");
    fireEvent.click(rows()[1]);
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledWith({ ...scene[1], name: "Moon" });
  });

  it("says the scene is empty, or that nothing matches the filter", () => {
    const { answer } = setup();
    answer("not a list");
    expect(screen.getByText("The scene is empty.")).toBeTruthy();
    answer(scene);
    fireEvent.change(screen.getByPlaceholderText("filter objects…"), { target: { value: "lamp" } });
    expect(screen.getByText("No match.")).toBeTruthy();
  });

  it("offers the rig switch only when the scene has rig nodes", () => {
    const { answer } = setup();
    answer([...scene, { id: "hand", parent: null, type: "Group", visible: true, rig: true }]);
    expect(rows()).toHaveLength(3);
    fireEvent.click(screen.getByRole("checkbox"));
    expect(rows()).toHaveLength(4);
  });
});
