import { undo } from "@codemirror/commands";
import { EditorView } from "@codemirror/view";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useEffect, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../src/agent";
import { CodeFileList, CodePane, shortcutLabel, type ReplaySnapshot } from "../../src/code/CodePane";
import { useCodeWorkspace, useUnsavedCode, type CodeWorkspace } from "../../src/code/codeWorkspace";
import type { CodeSelection } from "../../src/agent/runs";
import { confirmAction } from "../../src/shell/dialogs";
import "./jsdomRanges";

vi.mock("../../src/agent", () => ({
  api: { projects: { files: vi.fn(), readFile: vi.fn(), writeFile: vi.fn() } },
}));
vi.mock("../../src/shell/dialogs", () => ({ confirmAction: vi.fn(async () => true) }));

const projects = vi.mocked(api.projects);
/** File names that are also members every plain object inherits. */
const builtInNames = ["constructor", "toString", "valueOf", "__proto__"];

let disk: Record<string, string>;

beforeEach(() => {
  vi.clearAllMocks();
  // Prototype-free, so a file named `__proto__` is a file here too.
  disk = Object.assign(Object.create(null), {
    "README.md": "# Readme\n",
    "src/App.tsx": "const size = 5;\nexport {};\n",
    "src/util.js": "a\nb\nc\n",
  });
  projects.files.mockImplementation(async () => Object.keys(disk));
  projects.readFile.mockImplementation(async (_id, path) => ({ path, content: disk[path] }));
  projects.writeFile.mockImplementation(async (_id, path, content) => {
    disk[path] = content;
  });
});
afterEach(cleanup);

interface Page {
  code: CodeWorkspace;
  unsaved: boolean;
  selection: CodeSelection | null;
  error: string | null;
}

function mountPane({ replay = null, frame }: { replay?: ReplaySnapshot; frame?: HTMLIFrameElement } = {}) {
  const page = {} as Page;
  function Harness() {
    const [selection, setSelection] = useState<CodeSelection | null>(null);
    const [error, setError] = useState<string | null>(null);
    const code = useCodeWorkspace({ projectId: "p1", setSelection });
    const unsaved = useUnsavedCode(code);
    useEffect(() => {
      Object.assign(page, { code, unsaved, selection, error });
    });
    return (
      <>
        <CodeFileList code={code} replay={replay} />
        <CodePane code={code} replay={replay} onError={setError} previewFrame={frame} />
      </>
    );
  }
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <Harness />
    </QueryClientProvider>,
  );
  return page;
}

async function editorShowing(text: string): Promise<EditorView> {
  let view: EditorView | null = null;
  // The first editor loads the editor's chunk, which takes a while on a busy machine.
  await waitFor(
    () => {
      const dom = document.querySelector<HTMLElement>(".cm-editor");
      view = dom && EditorView.findFromDOM(dom);
      expect(view?.state.doc.toString()).toBe(text);
    },
    { timeout: 10_000 },
  );
  return view!;
}

function type(view: EditorView, text: string, at = 0) {
  act(() => view.dispatch({ changes: { from: at, insert: text }, userEvent: "input.type" }));
}

const header = () => screen.getByTestId("code-path");

describe("the code pane", () => {
  it("opens the App file first, marks edits, and is clean again after undoing them", async () => {
    mountPane();
    const view = await editorShowing(disk["src/App.tsx"]);
    expect(header().textContent).toBe("src/App.tsx");
    type(view, "// ");
    expect(header().textContent).toBe("src/App.tsx (unsaved)");
    screen.getByRole("button", { name: "src/App.tsx •" });
    act(() => void undo(view));
    expect(header().textContent).toBe("src/App.tsx");
    screen.getByRole("button", { name: "src/App.tsx" });
  });

  it("shows the agent's text when nothing is edited, and can't undo it", async () => {
    const page = mountPane();
    const view = await editorShowing(disk["src/App.tsx"]);
    act(() => page.code.onFragment("src/App.tsx", "const size = 7;\n"));
    await editorShowing("const size = 7;\n");
    act(() => void undo(view));
    expect(view.state.doc.toString()).toBe("const size = 7;\n");
    expect(header().textContent).toBe("src/App.tsx");
  });

  it("keeps edits over the agent's change, shows the conflict, and replaces the saved version when asked", async () => {
    const page = mountPane();
    const view = await editorShowing(disk["src/App.tsx"]);
    // The first parse may run out of its time slice on a busy machine and finish a moment later.
    await waitFor(() => expect(document.querySelector(".cm-scrub-number")).not.toBeNull());
    type(view, "// mine\n");
    disk["src/App.tsx"] = "agent\n";
    act(() => page.code.onFragment("src/App.tsx", "agent\n"));
    await screen.findByText("The saved file changed. Your edits are kept here.");
    expect(view.state.doc.toString()).toBe("// mine\nconst size = 5;\nexport {};\n");
    // Scrubbing would save over the agent's text, so it is off during a conflict.
    expect(document.querySelector(".cm-scrub-number")).toBeNull();

    vi.mocked(confirmAction).mockResolvedValueOnce(false);
    fireEvent.click(screen.getByRole("button", { name: "Replace saved version" }));
    await waitFor(() => expect(confirmAction).toHaveBeenCalledTimes(1));
    expect(projects.writeFile).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "Replace saved version" }));
    await waitFor(() => expect(projects.writeFile).toHaveBeenCalled());
    expect(projects.writeFile).toHaveBeenCalledWith(
      "p1",
      "src/App.tsx",
      "// mine\nconst size = 5;\nexport {};\n",
      {
        content: "agent\n",
      },
    );
    await waitFor(() => expect(header().textContent).toBe("src/App.tsx"));
  });

  it("saves with Ctrl+S but not with Shift, and shows a refused save in the error line", async () => {
    const page = mountPane();
    const view = await editorShowing(disk["src/App.tsx"]);
    type(view, "x");
    const container = screen.getByTestId("code-text");
    fireEvent.keyDown(container, { key: "S", ctrlKey: true, shiftKey: true });
    expect(projects.writeFile).not.toHaveBeenCalled();

    projects.writeFile.mockRejectedValueOnce(new Error("the file changed on disk"));
    fireEvent.keyDown(container, { key: "s", ctrlKey: true });
    await waitFor(() => expect(page.error).toBe("Could not save src/App.tsx: the file changed on disk"));
    expect(header().textContent).toBe("src/App.tsx (unsaved)");

    fireEvent.keyDown(container, { key: "s", metaKey: true });
    await waitFor(() => expect(header().textContent).toBe("src/App.tsx"));
    expect(page.error).toBeNull();
    expect(disk["src/App.tsx"]).toBe("xconst size = 5;\nexport {};\n");
    expect(shortcutLabel("S", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)")).toBe("⌘S");
    expect(shortcutLabel("S", "Mozilla/5.0 (X11; Linux x86_64)")).toBe("Ctrl+S");
  });

  it("shows a \\r\\n file in \\n lines across renders and saves it with \\r\\n again", async () => {
    disk["src/App.tsx"] = "const a = 1;\r\nconst b = 2;\r\n";
    const page = mountPane();
    const view = await editorShowing("const a = 1;\nconst b = 2;\n");
    act(() => view.dispatch({ selection: { anchor: 6, head: 18 } }));
    await waitFor(() => expect(page.selection).toMatchObject({ fromLine: 1, toLine: 2 }));
    expect(header().textContent).toBe("src/App.tsx");
    type(view, "// ");
    fireEvent.keyDown(screen.getByTestId("code-text"), { key: "s", ctrlKey: true });
    await waitFor(() => expect(header().textContent).toBe("src/App.tsx"));
    expect(disk["src/App.tsx"]).toBe("// const a = 1;\r\nconst b = 2;\r\n");
    expect(view.state.doc.toString()).toBe("// const a = 1;\nconst b = 2;\n");
  });

  it("hands selections to the prompt, tells the preview the line in .tsx files, and drops the selection on an agent change", async () => {
    const postMessage = vi.fn();
    const page = mountPane({ frame: { contentWindow: { postMessage } } as unknown as HTMLIFrameElement });
    const view = await editorShowing(disk["src/App.tsx"]);
    act(() => view.dispatch({ selection: { anchor: 6, head: 18 } }));
    expect(page.selection).toEqual({ path: "src/App.tsx", fromLine: 1, toLine: 2, text: "size = 5;\nex" });
    expect(postMessage).toHaveBeenLastCalledWith(
      { type: "quillmoor-xr", op: "highlight", file: "src/App.tsx", line: 2 },
      "*",
    );

    act(() => page.code.onFragment("src/App.tsx", "changed\n"));
    await waitFor(() => expect(page.selection).toBeNull());

    postMessage.mockClear();
    fireEvent.click(screen.getByRole("button", { name: "src/util.js" }));
    const js = await editorShowing(disk["src/util.js"]);
    act(() => js.dispatch({ selection: { anchor: 2 } }));
    expect(postMessage).not.toHaveBeenCalled();
  });

  it("jumps to a source location once the file has loaded, and keeps a jump beyond the end pending", async () => {
    const page = mountPane();
    await editorShowing(disk["src/App.tsx"]);
    act(() => page.code.jumpTo("src/util.js:2:1-3:2"));
    const view = await editorShowing(disk["src/util.js"]);
    await waitFor(() => expect(view.state.selection.main).toMatchObject({ anchor: 2, head: 5 }));
    expect(page.code.focus.snapshot().pendingJump).toBeNull();

    act(() => page.code.jumpTo("src/util.js:9:1-9:2"));
    await waitFor(() =>
      expect(page.code.focus.snapshot().pendingJump).toMatchObject({ file: "src/util.js" }),
    );
    act(() => page.code.jumpTo("../outside.js:1:1-1:2"));
    expect(page.code.focus.snapshot().pendingJump).toMatchObject({ from: { line: 9 } });
  });

  it("shows a replay read-only, without selections", async () => {
    const page = mountPane({ replay: { "src/App.tsx": "old text\n" } });
    const view = await editorShowing("old text\n");
    expect(header().textContent).toBe("src/App.tsx · replay");
    screen.getByRole("button", { name: "src/App.tsx ◆" });
    expect(view.state.readOnly).toBe(true);
    act(() => view.dispatch({ selection: { anchor: 0, head: 3 } }));
    expect(page.selection).toBeNull();
    expect(document.querySelector(".cm-scrub-number")).toBeNull();
  });

  it.each(builtInNames)("opens, edits, saves and follows the agent in a file named %s", async (name) => {
    disk[name] = "let n = 1;\n";
    const page = mountPane();
    await editorShowing(disk["src/App.tsx"]);
    fireEvent.click(await screen.findByRole("button", { name }));
    const view = await editorShowing("let n = 1;\n");
    expect(header().textContent).toBe(name);
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.getByRole("button", { name: /^Save / })).toHaveProperty("disabled", true);

    type(view, "// ");
    expect(header().textContent).toBe(`${name} (unsaved)`);
    screen.getByRole("button", { name: `${name} •` });
    expect(page.unsaved).toBe(true);
    fireEvent.keyDown(screen.getByTestId("code-text"), { key: "s", ctrlKey: true });
    await waitFor(() => expect(header().textContent).toBe(name));
    expect(page.unsaved).toBe(false);
    expect(disk[name]).toBe("// let n = 1;\n");
    expect(projects.writeFile).toHaveBeenCalledWith("p1", name, "// let n = 1;\n", {
      content: "let n = 1;\n",
    });

    act(() => page.code.onFragment(name, "let n = 2;\n"));
    await editorShowing("let n = 2;\n");
    expect(header().textContent).toBe(name);
    expect(page.error).toBeNull();
  });

  it("shows a replay holding files named like an object's members, and only those", async () => {
    const replay: Record<string, string> = Object.create(null);
    for (const name of builtInNames) disk[name] = "live\n";
    for (const name of builtInNames.slice(1)) replay[name] = `${name} then\n`;
    mountPane({ replay });
    await screen.findByRole("button", { name: "__proto__ ◆" });
    screen.getByRole("button", { name: "toString ◆" });
    screen.getByRole("button", { name: "valueOf ◆" });
    // A plain record inherits `constructor`; that is no file of the replay.
    fireEvent.click(screen.getByRole("button", { name: "constructor" }));
    await editorShowing("live\n");
    expect(header().textContent).toBe("constructor");
    fireEvent.click(screen.getByRole("button", { name: "__proto__ ◆" }));
    await editorShowing("__proto__ then\n");
    expect(header().textContent).toBe("__proto__ · replay");
  });
});
