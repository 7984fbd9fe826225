import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Project } from "../../src/agent";

vi.mock("@tanstack/react-router", () => ({
  Link: ({ children }: { children: ReactNode }) => <a>{children}</a>,
  useNavigate: () => vi.fn(),
}));

const team = vi.hoisted(() => ({
  projects: [] as { ref: string; name: string; state: string; open: boolean }[],
}));
vi.mock("../../src/agent", async (original) => {
  const actual = await original<typeof import("../../src/agent")>();
  return { ...actual, api: { ...actual.api, cloud: { team: async () => team, join: vi.fn() } } };
});

vi.mock("../../src/catalogs/template-picker", () => ({ TemplatePicker: () => <p>template picker</p> }));

const { projectDetails, ProjectList } = await import("../../src/frame/home/ProjectList");
const { HomeScreen } = await import("../../src/frame/home/HomeScreen");
const { readProject } = await import("../../src/agent/projects");
const { TeamProjects } = await import("../../src/frame/home/TeamProjects");
const { cloudKeys } = await import("../../src/agent/cloud");

const base: Project = { id: "room", name: "Room", template: "react-xr-developer", install: "done" };

afterEach(cleanup);

describe("project rows", () => {
  it.each<[string, Project, string]>([
    ["an installed project", base, "react-xr-developer · room · deps done"],
    ["a pending install", { ...base, install: "pending" }, "react-xr-developer · room · deps pending"],
    [
      "a failed install shows the last line of its error",
      { ...base, install: "failed", installError: "npm ERR! one\nnpm ERR! network timeout\n" },
      "react-xr-developer · room · deps failed — npm ERR! network timeout",
    ],
    [
      "a cloud project",
      { ...base, install: "failed", cloud: { provider: "quillmoor" } },
      "react-xr-developer · room · runs in the cloud",
    ],
  ])("%s", (_case, project, details) => {
    expect(projectDetails(project)).toBe(details);
  });

  it("marks cloud projects as team or cloud", () => {
    render(
      <ProjectList
        projects={[
          { ...base, id: "a", name: "Shared", cloud: { provider: "quillmoor", shared: true } },
          { ...base, id: "b", name: "Mine", cloud: { provider: "quillmoor", shared: false } },
          { ...base, id: "c", name: "Local" },
        ]}
        onDelete={() => {}}
      />,
    );
    const rows = screen.getAllByRole("listitem").map((row) => row.textContent);
    expect(rows[0]).toContain("Sharedteam");
    expect(rows[1]).toContain("Minecloud");
    expect(rows[2]).not.toMatch(/team|cloud/);
  });

  it("lists a project whose name could not be read by its id, with names cleaned and isolated", () => {
    const projects = [
      base,
      { id: "odd", name: { first: "x" }, template: "react\u202Exr", install: 4 },
      { id: "rtl", name: "\u202Egnp.exe", template: "t", install: "done" },
    ].map((raw) => readProject(raw)!);
    const { container } = render(<ProjectList projects={projects} onDelete={() => {}} />);
    // The router's links are plain anchors here.
    const names = [...container.querySelectorAll("a")];
    expect(names.map((link) => link.textContent)).toEqual(["Room", "odd", "\uFFFDgnp.exe"]);
    expect(names[1].querySelector("bdi")).not.toBeNull();
    expect(screen.getAllByRole("listitem")[1].textContent).toContain("react\uFFFDxr · odd · deps ?");
  });

  it("says there are no projects only once the list has loaded", () => {
    const view = render(<ProjectList projects={undefined} onDelete={() => {}} />);
    expect(screen.queryByText("No projects yet.")).toBeNull();
    view.rerender(<ProjectList projects={[]} onDelete={() => {}} />);
    expect(screen.getByText("No projects yet.")).toBeTruthy();
  });
});

function withQueries(children: ReactNode, client = new QueryClient()) {
  return <QueryClientProvider client={client}>{children}</QueryClientProvider>;
}

describe("team projects", () => {
  it("lists only the projects not open here, with their state", async () => {
    team.projects = [
      { ref: "t1", name: "Lobby", state: "paused", open: false },
      { ref: "t2", name: "Already here", state: "running", open: true },
      { ref: "t3", name: "Gallery", state: "running", open: false },
    ];
    render(withQueries(<TeamProjects teamName="Makers" />));
    await screen.findByText("Lobby", {}, { timeout: 5000 });
    expect(screen.getByRole("heading").textContent).toBe(" Shared with Makers");
    expect(screen.queryByText("Already here")).toBeNull();
    const lines = screen.getAllByText(/^Runs in Quillmoor cloud/).map((line) => line.textContent);
    expect(lines).toEqual([
      "Runs in Quillmoor cloud · paused, wakes when opened. Opening it uses Credits of the team.",
      "Runs in Quillmoor cloud. Opening it uses Credits of the team.",
    ]);
  });

  it("hides the section when every team project is open here", async () => {
    team.projects = [{ ref: "t2", name: "Already here", state: "running", open: true }];
    const client = new QueryClient();
    const view = render(withQueries(<TeamProjects teamName="Makers" />, client));
    await vi.waitFor(() => expect(client.getQueryState(cloudKeys.teamProjects)?.status).toBe("success"));
    // The answer reaches the section at the next turn of the query cache's notifications.
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(view.container.innerHTML).toBe("");
  });
});

it("lays the creation form out as Name, the template picker, then Create", () => {
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <HomeScreen />
    </QueryClientProvider>,
  );
  const form = screen.getByPlaceholderText("My XR scene").closest("form")!;
  const parts = [...form.querySelectorAll("input, p, button")].map((element) =>
    element instanceof HTMLInputElement ? "Name" : element.textContent?.trim(),
  );
  expect(parts.slice(0, 3)).toEqual(["Name", "template picker", "Create"]);
});
