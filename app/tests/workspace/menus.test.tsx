import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MotionGlobalConfig } from "motion";
import type { ReactNode } from "react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Project } from "../../src/agent";

const fake = vi.hoisted(() => ({
  history: vi.fn(),
  historyChanges: vi.fn(),
  restore: vi.fn(),
  worldsList: vi.fn(),
  worldsAdd: vi.fn(),
  whoami: vi.fn(),
  start: vi.fn(),
  poll: vi.fn(),
  setToken: vi.fn(),
  token: null as string | null,
}));
vi.mock("../../src/agent", async (original) => ({
  ...(await original<typeof import("../../src/agent")>()),
  api: {
    projects: { history: fake.history, historyChanges: fake.historyChanges, restore: fake.restore },
    worlds: { list: fake.worldsList, add: fake.worldsAdd, remove: vi.fn() },
    github: { whoami: fake.whoami, start: fake.start, poll: fake.poll },
  },
}));
vi.mock("../../src/runs/githubTokenStore", () => ({
  githubTokenStore: { get: async () => fake.token, set: fake.setToken, remove: vi.fn() },
}));
vi.mock("../../src/shell/opener", () => ({ openExternal: vi.fn(async () => {}) }));

const { HistoryMenu } = await import("../../src/workspace/HistoryMenu");
const { WorldsMenu } = await import("../../src/workspace/WorldsMenu");
const { GitHubMenu } = await import("../../src/workspace/GitHubMenu");

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
beforeEach(() => {
  vi.clearAllMocks();
  fake.token = null;
});
afterEach(cleanup);

function shown(element: ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(<QueryClientProvider client={client}>{element}</QueryClientProvider>);
}

const minutesAgo = (minutes: number) => new Date(Date.now() - minutes * 60_000).toISOString();
const versions = [
  { sha: "c".repeat(40), message: "Add a door\n\nThe prompt", at: minutesAgo(2), files: 1, engine: "pi" },
  { sha: "b".repeat(40), message: "Add a room", at: minutesAgo(90), files: 2 },
  { sha: "a".repeat(40), message: "Start", at: minutesAgo(300), files: 5 },
];

describe("the history menu", () => {
  beforeEach(() => {
    fake.history.mockResolvedValue(versions);
    fake.historyChanges.mockResolvedValue([
      { kind: "added", path: "src/door.ts" },
      { kind: "removed", path: "old.ts" },
    ]);
  });

  async function openVersion(title: string) {
    fireEvent.click(await screen.findByRole("button", { name: new RegExp(`^${title}`) }));
  }

  it("lists versions with their ages and counts, and offers no restore on the current one", async () => {
    shown(<HistoryMenu projectId="p1" disabled={false} onRestored={vi.fn()} />);
    fireEvent.click(screen.getByRole("button", { name: /History/ }));
    expect(await screen.findByText("Versions · 3")).toBeTruthy();
    expect(screen.getByText("2 min ago · 1 file")).toBeTruthy();
    expect(screen.getByText("1 h ago · 2 files")).toBeTruthy();
    await openVersion("Add a door");
    expect(await screen.findByText("+ src/door.ts")).toBeTruthy();
    expect(screen.getByText("− old.ts")).toBeTruthy();
    expect(screen.getByText(/^ccccccc · pi · /)).toBeTruthy();
    expect(screen.getByText("This is the current version.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Restore this version" })).toBeNull();
  });

  it("moves the confirmation to the version asked last and reports a restore that changed nothing", async () => {
    const onRestored = vi.fn();
    fake.restore.mockResolvedValue({ changed: false });
    shown(<HistoryMenu projectId="p1" disabled={false} onRestored={onRestored} />);
    fireEvent.click(screen.getByRole("button", { name: /History/ }));
    await openVersion("Add a room");
    await openVersion("Start");
    const [roomRestore, startRestore] = await screen.findAllByRole("button", {
      name: "Restore this version",
    });
    fireEvent.click(roomRestore);
    expect(screen.getAllByRole("button", { name: "Restore" })).toHaveLength(1);
    fireEvent.click(startRestore);
    expect(screen.getAllByRole("button", { name: "Restore" })).toHaveLength(1);
    expect(screen.getAllByRole("button", { name: "Restore this version" })).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    expect(await screen.findByText("The project already matched that version.")).toBeTruthy();
    expect(fake.restore).toHaveBeenCalledWith("p1", "a".repeat(40));
    expect(onRestored).not.toHaveBeenCalled();
  });

  it("reports a restore that changed files and lets the page reload them", async () => {
    const onRestored = vi.fn();
    fake.restore.mockResolvedValue({ changed: true });
    shown(<HistoryMenu projectId="p1" disabled={false} onRestored={onRestored} />);
    fireEvent.click(screen.getByRole("button", { name: /History/ }));
    await openVersion("Add a room");
    fireEvent.click(await screen.findByRole("button", { name: "Restore this version" }));
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    expect(await screen.findByText("Restored to bbbbbbb; recorded as a new version.")).toBeTruthy();
    expect(onRestored).toHaveBeenCalledTimes(1);
  });

  it("holds restores while a run is running", async () => {
    shown(<HistoryMenu projectId="p1" disabled onRestored={vi.fn()} />);
    fireEvent.click(screen.getByRole("button", { name: /History/ }));
    await openVersion("Add a room");
    const restore = await screen.findByRole("button", { name: "Restore this version" });
    expect(restore.hasAttribute("disabled")).toBe(true);
    expect(restore.getAttribute("title")).toBe("Wait for the run to finish");
  });
});

describe("the worlds menu", () => {
  const list = {
    worlds: [
      { name: "garage", own: true, bytes: 700 * 1024, collider: false },
      { name: "beach", own: false, bytes: 25 * 1048576, collider: true, prompt: "a sunny beach" },
    ],
    maxBytes: 256 * 1048576,
    types: ["spz", "ply"],
  };

  it("draws nothing for a project without worlds", async () => {
    fake.worldsList.mockResolvedValue({ ...list, worlds: [] });
    const view = shown(<WorldsMenu projectId="p1" running={false} onAsk={vi.fn()} />);
    await waitFor(() => expect(fake.worldsList).toHaveBeenCalled());
    expect(view.container.textContent).toBe("");
  });

  it("asks the agent to use a world and, outside the desktop app, adds a typed path", async () => {
    fake.worldsList.mockResolvedValue(list);
    fake.worldsAdd.mockResolvedValue(undefined);
    const onAsk = vi.fn();
    shown(<WorldsMenu projectId="p1" running={false} onAsk={onAsk} />);
    fireEvent.click(await screen.findByRole("button", { name: /Worlds/ }));
    expect(screen.getByText("Your splat · 0.7 MB · flat floor, nothing solid")).toBeTruthy();
    expect(screen.getByText("Generated · 25 MB")).toBeTruthy();
    const path = screen.getByPlaceholderText("/full/path/to/scan.spz");
    fireEvent.change(path, { target: { value: "  /home/me/scan.spz  " } });
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await waitFor(() =>
      expect(fake.worldsAdd).toHaveBeenCalledWith("p1", { file: "/home/me/scan.spz", yUp: true }),
    );
    await waitFor(() => expect((path as HTMLInputElement).value).toBe(""));
    fireEvent.click(screen.getAllByRole("button", { name: "Use it" })[1]);
    expect(onAsk).toHaveBeenCalledWith('Use the world "beach" (public/worlds/beach) as this app\'s world.');
    await waitFor(() => expect(screen.queryByText("Worlds · 2")).toBeNull());
  });
});

describe("the GitHub menu", () => {
  it.each<[string, () => void, string]>([
    [
      "a token the vault refuses after the device sign-in",
      () => {
        fake.poll.mockResolvedValue({ status: "done", token: "gho_new" });
        fake.setToken.mockRejectedValue(new Error("The keychain refused."));
      },
      "The keychain refused.",
    ],
    [
      "a refused copy of the code",
      () => {
        fake.poll.mockResolvedValue({ status: "pending" });
        Object.defineProperty(navigator, "clipboard", {
          configurable: true,
          value: { writeText: () => Promise.reject(new Error("Write permission denied.")) },
        });
      },
      "Write permission denied.",
    ],
  ])("%s is said in the panel", async (_name, arrange, text) => {
    fake.start.mockResolvedValue({
      id: "s1",
      verificationUri: "https://github.example/login/device",
      userCode: "AB-12",
    });
    arrange();
    try {
      shown(<GitHubMenu project={project} running={false} />);
      fireEvent.click(screen.getByRole("button", { name: /GitHub/ }));
      fireEvent.click(await screen.findByRole("button", { name: "Connect GitHub" }));
      if (text.startsWith("Write")) fireEvent.click(await screen.findByRole("button", { name: "Copy" }));
      expect((await screen.findByText(text)).className).toContain("text-rose-400");
    } finally {
      Reflect.deleteProperty(navigator, "clipboard");
    }
  });

  const project: Project = { id: "p1", name: "My XR App!", template: "t", install: "done" };
  const linked: Project = {
    ...project,
    github: { owner: "ada", repo: "my-xr-app", url: "https://github.example/ada/my-xr-app", private: true },
  };

  it.each([
    ["no token", null, null, project, "Connect GitHub", "GitHub"],
    ["a token GitHub no longer accepts", "gho_old", null, project, "Connect GitHub", "GitHub"],
    ["signed in, not linked", "gho_1", "ada", project, "Link and push", "GitHub · ada"],
    ["signed in and linked", "gho_1", "ada", linked, "Push now", "GitHub · ada"],
  ])("with %s shows its step", async (_case, token, login, record, button, header) => {
    fake.token = token;
    if (login) fake.whoami.mockResolvedValue({ login });
    else fake.whoami.mockRejectedValue(new Error("Bad credentials"));
    shown(<GitHubMenu project={record} running={false} />);
    fireEvent.click(screen.getByRole("button", { name: record.github ? /my-xr-app/ : /GitHub/ }));
    expect(await screen.findByRole("button", { name: button })).toBeTruthy();
    expect(screen.getByText(header, { selector: "span" })).toBeTruthy();
    const noLongerAccepted = /The earlier sign-in is no longer accepted by GitHub\./;
    if (token !== null && login === null) expect(await screen.findByText(noLongerAccepted)).toBeTruthy();
    else expect(screen.queryByText(noLongerAccepted)).toBeNull();
  });

  it("offers the project's name as a repository name and says when the link was not pushed yet", async () => {
    fake.token = "gho_1";
    fake.whoami.mockResolvedValue({ login: "ada" });
    shown(<GitHubMenu project={project} running={false} />);
    fireEvent.click(screen.getByRole("button", { name: /GitHub/ }));
    expect(await screen.findByDisplayValue("my-xr-app")).toBeTruthy();
    cleanup();
    shown(<GitHubMenu project={linked} running={false} />);
    fireEvent.click(screen.getByRole("button", { name: /my-xr-app/ }));
    expect(await screen.findByText("Not pushed yet.")).toBeTruthy();
    expect(screen.getByText("ada/my-xr-app")).toBeTruthy();
  });
});
