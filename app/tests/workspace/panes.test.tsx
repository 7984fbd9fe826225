import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MotionGlobalConfig } from "motion";
import { useContext } from "react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { PaneShown } from "../../src/ui/paneShown";
import type { Project } from "../../src/agent";
import type { Workspace, WorkspaceView } from "../../src/workspace/workspace";

// The panes draw what the slot table names; the drawn pieces stand in by their names.
vi.mock("../../src/code/CodePane", () => ({
  CodeFileList: () => <p>file list</p>,
  CodePane: () => <p>code pane</p>,
}));
vi.mock("../../src/preview/PreviewPane", () => ({ PreviewPane: () => <p>preview pane</p> }));
vi.mock("../../src/preview/CapturesPanel", () => ({ CapturesPanel: () => <p>captures</p> }));
vi.mock("../../src/catalogs/project-skills", () => ({ ProjectSkillsPanel: () => <p>skills panel</p> }));
// The memory panel reads the agent through the query cache, which these pane tests leave out.
vi.mock("../../src/runs/projectMemory", () => ({ ProjectMemoryPanel: () => null }));
vi.mock("../../src/runs/CompareArms", () => ({ CompareArms: () => <p>compare arms</p> }));
const failing = vi.hoisted(() => ({ agentPanel: false }));
vi.mock("../../src/runs/AgentPanel", () => ({
  AgentPanel: () => {
    if (failing.agentPanel) throw new Error("a view that fails");
    return <p data-shown={useContext(PaneShown)}>agent panel</p>;
  },
}));

const { CentrePane } = await import("../../src/workspace/CentrePane");
const { LeftPane } = await import("../../src/workspace/LeftPane");
const { SidePane } = await import("../../src/workspace/SidePane");
const { paneFailedText } = await import("../../src/workspace/PaneBoundary");

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
  // The resizable split measures itself; jsdom has no layout to measure.
  vi.stubGlobal(
    "ResizeObserver",
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
  vi.unstubAllGlobals();
});
afterEach(cleanup);

const project: Project = { id: "p1", name: "Room", template: "react-xr-developer", install: "done" };

// The preview's state as a page without a running preview has it.
const preview = { address: null, designerActive: false, frame: null } as unknown as Workspace["preview"];

function workspace(overrides: Partial<Workspace> = {}): Workspace {
  return { id: "p1", project, view: "code", previewShown: false, preview, ...overrides } as Workspace;
}

function shown(): string[] {
  return [...document.querySelectorAll("p")].map((element) => element.textContent ?? "");
}

describe("the centre pane", () => {
  it.each<[WorkspaceView, boolean, string[]]>([
    ["code", false, ["code pane"]],
    ["split", false, ["code pane"]],
    ["split", true, ["code pane", "preview pane"]],
    ["preview", false, ["code pane"]],
    ["preview", true, ["preview pane"]],
    ["compare", false, ["compare arms"]],
  ])("in view %s with a preview %s shows %j", (view, previewShown, expected) => {
    render(<CentrePane workspace={workspace({ view, previewShown })} />);
    expect(shown()).toEqual(expected);
  });
});

describe("the left pane", () => {
  it("shows the files until a tab is chosen, and the files again for captures of a project not loaded", () => {
    const view = render(<LeftPane workspace={workspace({ project: undefined })} />);
    expect(shown()).toEqual(["file list"]);
    fireEvent.click(screen.getByRole("tab", { name: "Captures" }));
    expect(screen.getByRole("tab", { name: "Captures" }).getAttribute("aria-selected")).toBe("true");
    expect(shown()).toEqual(["file list"]);
    view.rerender(<LeftPane workspace={workspace()} />);
    expect(shown()).toEqual(["captures"]);
  });
});

describe("the right-hand pane", () => {
  it("keeps the agent panel mounted but hidden while the skills show, and tells it when it shows", () => {
    render(<SidePane workspace={workspace()} initial="skills" />);
    expect(screen.getByText("agent panel").parentElement?.hidden).toBe(true);
    expect(screen.getByText("agent panel").dataset.shown).toBe("false");
    expect(screen.getByText("skills panel")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Agent" }));
    expect(screen.getByText("agent panel").parentElement?.hidden).toBe(false);
    expect(screen.getByText("agent panel").dataset.shown).toBe("true");
    expect(screen.queryByText("skills panel")).toBeNull();
  });
});

describe("a pane that fails to draw", () => {
  it("says so in its place, keeps the other panes and draws again when asked", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    failing.agentPanel = true;
    render(
      <>
        <LeftPane workspace={workspace()} />
        <SidePane workspace={workspace()} initial="agent" />
      </>,
    );
    expect(screen.getByRole("alert").textContent).toContain(paneFailedText);
    expect(shown()).toEqual(["file list"]);
    fireEvent.click(screen.getByRole("tab", { name: "Skills" }));
    expect(screen.getByText("skills panel")).toBeTruthy();

    failing.agentPanel = false;
    fireEvent.click(screen.getByRole("tab", { name: "Agent" }));
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(shown()).toEqual(["file list", "agent panel"]);
    vi.mocked(console.error).mockRestore();
  });
});
