// The code pane: the file list, a header with the file's state and its Save and Discard commands,
// the banner of a conflict with the saved file, and the editor wired to the page's edit store.
import type { EditorView, ViewUpdate } from "@codemirror/view";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import {
  lazy,
  memo,
  Suspense,
  useCallback,
  useEffect,
  useInsertionEffect,
  useMemo,
  useRef,
  type KeyboardEvent,
} from "react";
import { api } from "../agent";
import { postToPreview } from "../preview/bridge";
import { fileKeys } from "../agent/files";
import { confirmAction } from "../shell/dialogs";
import { savedFileQuery } from "./codeQueries";
import { useCodeFocus, useFileEdits, type CodeWorkspace } from "./codeWorkspace";
import { editorText } from "./lineEndings";
import { sourceRangeToSelection } from "./sourceLocation";
import { messageOf } from "../ui/errorMessage";

export { useCodeFragment } from "./codeWorkspace";

const CodePaneEditor = lazy(() => import("./CodePaneEditor"));

export const discardQuestion = "Discard your unsaved edits to this file?";
export const replaceQuestion =
  "Replace the saved file with your code edits? The saved version has changed since you started editing.";
export const conflictNotice = "The saved file changed. Your edits are kept here.";

/** Path to text at the point the user scrubbed a run to, as the agent panel builds it. */
// eslint-disable-next-line no-restricted-syntax -- read only through `replayText`.
export type ReplaySnapshot = Readonly<Record<string, string>> | null;

/** A file's text in the replay: own members only, so `constructor` or `toString` is just a file. */
export function replayText(replay: ReplaySnapshot, path: string): string | undefined {
  const text = replay !== null && Object.hasOwn(replay, path) ? replay[path] : undefined;
  return typeof text === "string" ? text : undefined;
}

const defaultFile = /App\.(jsx|tsx)$/;

export function shownFile(current: string | null, files: readonly string[]): string | null {
  return current ?? files.find((path) => defaultFile.test(path)) ?? files[0] ?? null;
}

/** "⌘S" on a Mac, else "Ctrl+S". */
export function shortcutLabel(key: string, userAgent = navigator.userAgent): string {
  return /Mac|iPhone|iPad/i.test(userAgent) ? `⌘${key}` : `Ctrl+${key}`;
}

export function useProjectFiles(projectId: string) {
  return useQuery({ queryKey: fileKeys.files(projectId), queryFn: () => api.projects.files(projectId) });
}

/** Tells the preview which source line the cursor is on. */
export function postHighlight(frame: HTMLIFrameElement | null | undefined, file: string, line: number) {
  postToPreview(frame, "highlight", { file, line });
}

export function CodeFileList({ code, replay }: { code: CodeWorkspace; replay: ReplaySnapshot }) {
  const files = useProjectFiles(code.projectId).data ?? [];
  const edits = useFileEdits(code.store);
  const shown = shownFile(useCodeFocus(code).current, files);
  return (
    <ul className="py-1 font-mono text-xs" aria-label="Files">
      {files.map((path) => (
        <FileRow
          key={path}
          path={path}
          shown={path === shown}
          mark={replayText(replay, path) !== undefined ? " ◆" : edits.files.has(path) ? " •" : ""}
          choose={code.choose}
        />
      ))}
    </ul>
  );
}

/** One file of the list, drawn again only when its own state changes, not at every edit or save. */
const FileRow = memo(function FileRow({
  path,
  shown,
  mark,
  choose,
}: {
  path: string;
  shown: boolean;
  mark: string;
  choose: (path: string) => void;
}) {
  return (
    <li>
      <button
        type="button"
        aria-current={shown}
        title={path}
        className="w-full truncate px-3 py-0.5 text-left text-neutral-400 hover:bg-neutral-900 aria-[current=true]:bg-neutral-800 aria-[current=true]:text-neutral-100"
        onClick={() => choose(path)}
      >
        {path}
        {mark}
      </button>
    </li>
  );
});

export interface CodePaneProps {
  code: CodeWorkspace;
  replay: ReplaySnapshot;
  /** The page error line's setter. */
  onError: (message: string | null) => void;
  /** The preview's iframe, when there is one. */
  previewFrame?: HTMLIFrameElement | null;
  /** The page's view; a pending jump is tried again when it changes. */
  view?: string;
}

/**
 * A text in the editor's lines, made again only when the text changes: a new string each render
 * would have the editor compare its whole document with it every time.
 */
function useEditorText(text: string | undefined): string | undefined {
  return useMemo(() => (text !== undefined ? editorText(text) : undefined), [text]);
}

export function CodePane({ code, replay, onError, previewFrame, view }: CodePaneProps) {
  const { projectId, store } = code;
  const edits = useFileEdits(store);
  const client = useQueryClient();
  const files = useProjectFiles(projectId).data ?? [];
  const { current, pendingJump } = useCodeFocus(code);
  const path = shownFile(current, files);
  const saved = useQuery({ ...savedFileQuery(projectId, path ?? ""), enabled: path !== null });
  const savedText = saved.data?.content;

  const replayed = path !== null ? replayText(replay, path) : undefined;
  const replaying = replayed !== undefined;
  const buffer = path !== null && !replaying ? edits.files.get(path) : undefined;
  const unsaved = buffer !== undefined;
  const conflict = unsaved && savedText !== undefined && buffer.base !== savedText;
  const saving = path !== null && edits.saving.includes(path);
  const replayedLines = useEditorText(replayed);
  const savedLines = useEditorText(savedText);
  const text = replayedLines ?? buffer?.content ?? savedLines ?? "";

  const editor = useRef<EditorView | null>(null);

  const save = async () => {
    onError(null);
    if (path === null || !unsaved || saving) return;
    try {
      if (conflict) {
        const fresh = await client.fetchQuery({ ...savedFileQuery(projectId, path), staleTime: 0 });
        if (!(await confirmAction(replaceQuestion))) return;
        store.rebase(path, fresh.content);
      }
      const current = store.snapshot().files.get(path);
      if (current) saveText(path, current.content);
    } catch (error) {
      onError(messageOf(error));
    }
  };

  const discard = async () => {
    if (path === null || !(await confirmAction(discardQuestion))) return;
    store.discard(path);
    onError(null);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if ((event.ctrlKey || event.metaKey) && event.key === "s") {
      event.preventDefault();
      void save();
    }
  };

  const updateSelection = (view: EditorView) => {
    if (path === null || replaying) return;
    const main = view.state.selection.main;
    if (main.empty) {
      code.setSelection(null);
      return;
    }
    const doc = view.state.doc;
    code.setSelection({
      path,
      fromLine: doc.lineAt(main.from).number,
      toLine: doc.lineAt(main.to).number,
      text: view.state.sliceDoc(main.from, main.to),
    });
  };

  const { clearPendingJump } = code;
  const applyJump = useCallback(
    (view: EditorView | null) => {
      if (!pendingJump || pendingJump.file !== path || replaying) return;
      // A view of an editor that was closed meanwhile is detached.
      if (!view || !view.dom.isConnected || view.state.doc.length === 0) return;
      const selection = sourceRangeToSelection(view.state.doc, pendingJump);
      if (!selection) return;
      clearPendingJump();
      view.dispatch({ selection, scrollIntoView: true, userEvent: "select.pick" });
      view.focus();
    },
    [pendingJump, path, replaying, clearPendingJump],
  );
  useEffect(() => applyJump(editor.current), [applyJump, text, view]);

  const onChange = (next: string) => {
    if (path !== null && !replaying && savedText !== undefined) store.edit(path, next, savedText);
  };

  const onUpdate = (update: ViewUpdate) => {
    if (update.selectionSet && path !== null && /\.(jsx|tsx)$/.test(path))
      postHighlight(previewFrame, path, update.state.doc.lineAt(update.state.selection.main.head).number);
    if (update.selectionSet || update.docChanged) updateSelection(update.view);
  };

  const onCreateEditor = (view: EditorView) => {
    editor.current = view;
    applyJump(view);
    updateSelection(view);
  };

  // The latest render's values, for the callbacks handed to the editor: they stay the same from one
  // render to the next, so a render that changes nothing in the editor does not draw it again.
  // Written before any layout effect, so an editor created in this commit sees them too.
  const latest = useRef({ onError, onChange, onUpdate, onCreateEditor });
  useInsertionEffect(() => {
    latest.current = { onError, onChange, onUpdate, onCreateEditor };
  });
  const editorCallbacks = useMemo(
    () => ({
      onChange: (next: string) => latest.current.onChange(next),
      onUpdate: (update: ViewUpdate) => latest.current.onUpdate(update),
      onCreateEditor: (view: EditorView) => latest.current.onCreateEditor(view),
    }),
    [],
  );

  // Its error goes to the page error line, its success clears that line.
  const saveText = useCallback(
    (file: string, content: string) => {
      store.save(file, content).then(
        () => latest.current.onError(null),
        (error: unknown) => latest.current.onError(messageOf(error)),
      );
    },
    [store],
  );

  const scrubSave = useCallback(
    (content: string) => {
      if (path !== null) saveText(path, content);
    },
    [path, saveText],
  );

  const showEditor = path !== null && (savedText !== undefined || replaying);

  return (
    <div className="flex h-full min-h-0 flex-col bg-neutral-950">
      <div className="flex items-center gap-2 border-b border-neutral-800 px-3 py-1.5 font-mono text-xs text-neutral-400">
        <span className="min-w-0 flex-1 truncate" title={path ?? undefined} data-testid="code-path">
          {path ?? "—"}
          {replaying ? <span className="text-amber-400"> · replay</span> : unsaved ? " (unsaved)" : ""}
        </span>
        {unsaved && (
          <button
            type="button"
            className="rounded px-2 py-0.5 text-neutral-400 hover:text-neutral-100 disabled:opacity-40"
            disabled={saving}
            onClick={() => void discard()}
          >
            Discard edits
          </button>
        )}
        <button
          type="button"
          className="rounded border border-neutral-700 px-2 py-0.5 text-neutral-200 hover:bg-neutral-800 disabled:opacity-40"
          disabled={!unsaved || saving}
          onClick={() => void save()}
        >
          {saving ? "Saving…" : conflict ? "Replace saved version" : `Save ${shortcutLabel("S")}`}
        </button>
      </div>
      {conflict && (
        <div
          role="status"
          className="border-b border-neutral-800 bg-amber-950/40 px-3 py-1.5 text-xs text-amber-300"
        >
          {conflictNotice}
          <details className="mt-1">
            <summary className="cursor-pointer">View saved version</summary>
            <pre className="mt-1 max-h-48 overflow-auto font-mono text-[11px] text-amber-100">
              {savedText}
            </pre>
          </details>
        </div>
      )}
      {saved.isError && !replaying && (
        <div role="alert" className="border-b border-neutral-800 px-3 py-1.5 text-xs text-rose-400">
          {messageOf(saved.error)}{" "}
          <button type="button" className="underline" onClick={() => void saved.refetch()}>
            Retry
          </button>
        </div>
      )}
      <div className="min-h-0 flex-1 overflow-hidden" data-testid="code-text" onKeyDown={onKeyDown}>
        {showEditor && (
          <Suspense fallback={<div className="p-3 text-xs text-neutral-500">Loading the editor…</div>}>
            <CodePaneEditor
              key={`${path}:${replaying ? "replay" : "live"}`}
              sessions={replaying ? undefined : code.sessions}
              path={path}
              value={text}
              editable={!replaying}
              scrubbing={!replaying && !conflict}
              onChange={editorCallbacks.onChange}
              onUpdate={editorCallbacks.onUpdate}
              onCreateEditor={editorCallbacks.onCreateEditor}
              onScrub={scrubSave}
            />
          </Suspense>
        )}
      </div>
    </div>
  );
}
