import { cleanup, render, screen, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion";
import type { ReactNode } from "react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { Project } from "../../src/agent";
import type { LiveMode } from "../../src/workspace/usePreviewState";
import type { Workspace } from "../../src/workspace/workspace";

// The header's menus read the agent through the query cache; here they stand in by their names.
vi.mock("@tanstack/react-router", () => ({
  Link: ({ children }: { children?: ReactNode }) => <a>{children}</a>,
}));
vi.mock("../../src/settings/CloudMenu", () => ({ CloudMenu: () => <span>cloud menu</span> }));
vi.mock("../../src/workspace/GitHubMenu", () => ({ GitHubMenu: () => <span>github menu</span> }));
vi.mock("../../src/workspace/WorldsMenu", () => ({ WorldsMenu: () => <span>worlds menu</span> }));
vi.mock("../../src/workspace/HistoryMenu", () => ({ HistoryMenu: () => <span>history menu</span> }));
vi.mock("../../src/workspace/InstallStatus", () => ({ InstallStatus: () => null }));
vi.mock("../../src/workspace/ProjectCost", () => ({ ProjectCost: () => null }));

const { WorkspaceHeader } = await import("../../src/workspace/WorkspaceHeader");
const { PreviewErrorLines } = await import("../../src/workspace/LiveModeViews");

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
afterEach(cleanup);

const project: Project = { id: "p1", name: "Room", template: "react-xr-developer", install: "done" };
const closed: LiveMode = { open: false, opening: false, error: null };

function workspace(
  preview: Partial<Workspace["preview"]> = {},
  overrides: Partial<Workspace> = {},
): Workspace {
  return {
    id: "p1",
    project,
    native: false,
    installing: false,
    view: "preview",
    run: { running: false },
    preview: { starting: false, liveModes: true, design: closed, animate: closed, ...preview },
    ...overrides,
  } as unknown as Workspace;
}

const viewButton = (name: string) =>
  within(screen.getByRole("group", { name: "View" })).getByRole("button", { name });

describe("the project header", () => {
  it("ends with the view switcher, then Animate, Design and Reload preview", () => {
    render(<WorkspaceHeader workspace={workspace()} />);
    const names = screen
      .getAllByRole("button")
      .map((button) => button.getAttribute("aria-label") ?? button.textContent);
    expect(names.slice(-7)).toEqual([
      " Code",
      " Split",
      " Compare",
      " Preview",
      "Animate",
      "Design",
      "Reload preview",
    ]);
  });

  it.each<[string, Partial<Workspace["preview"]>, Partial<Workspace>]>([
    ["packages install", {}, { installing: true }],
    ["a preview start runs", { starting: true }, {}],
    ["the Animate mode opens", { animate: { ...closed, opening: true, selection: null } }, {}],
  ])("holds Split and Preview while %s", (_case, preview, overrides) => {
    render(<WorkspaceHeader workspace={workspace(preview, overrides)} />);
    const disabled = (name: string) => (viewButton(name) as HTMLButtonElement).disabled;
    expect([disabled("Split"), disabled(preview.starting ? "starting…" : "Preview")]).toEqual([true, true]);
    expect([disabled("Code"), disabled("Compare")]).toEqual([false, false]);
  });

  it("names the Preview button starting… only while a start runs", () => {
    const view = render(<WorkspaceHeader workspace={workspace({ starting: true })} />);
    viewButton("starting…");
    view.rerender(<WorkspaceHeader workspace={workspace()} />);
    expect((viewButton("Preview") as HTMLButtonElement).disabled).toBe(false);
  });

  it.each<[string, boolean, Partial<Workspace>]>([
    ["a loaded web project", true, {}],
    ["a project still loading", false, { project: undefined }],
    ["a native project", false, { native: true }],
  ])("for %s shows the cloud menu: %s", (_case, shown, overrides) => {
    render(<WorkspaceHeader workspace={workspace({}, overrides)} />);
    expect(screen.queryByText("cloud menu") !== null).toBe(shown);
  });
});

it("lists the error lines as preview start, Animate, Design", () => {
  render(
    <PreviewErrorLines
      workspace={workspace({
        startError: "start failed",
        design: { ...closed, error: "design failed" },
        animate: { ...closed, error: "animate failed", selection: null },
      })}
    />,
  );
  expect(screen.getAllByText(/failed$/).map((line) => line.textContent)).toEqual([
    "start failed",
    "animate failed",
    "design failed",
  ]);
});
