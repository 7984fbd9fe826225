// The project page's code state: the edit store with its before-run step, the editor sessions,
// the current file, the pending jump to a source location, and the callback through which the
// agent's file changes reach the editor.
import { useQueryClient } from "@tanstack/react-query";
import {
  useCallback,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type Dispatch,
  type SetStateAction,
} from "react";
import { fileKeys } from "../agent/files";
import type { CodeSelection } from "../agent/runs";
import { putSavedText } from "./codeQueries";
import type { EditorSessions } from "./editorSessions";
import { FileEditStore, type FileEditState } from "./fileEditStore";
import { beforeRunStep, MotionStepSlot, projectFileWriter, type BeforeRunStep } from "./fileSaving";
import { parseSourceLocation, type SourceRange } from "./sourceLocation";

/** Holds the page's editor sessions; filled on first use so the editor library loads only then. */
export interface EditorSessionsSlot {
  current?: EditorSessions;
}

export interface CodeWorkspaceOptions {
  projectId: string;
  /** The page's code selection setter. */
  setSelection: Dispatch<SetStateAction<CodeSelection | null>>;
  /** Reloads the preview after the agent changed a file. */
  reloadPreview?: () => void;
  /** A jump wants the code in view: the page switches Preview to Split and counts a view change. */
  onJump?: () => void;
}

export interface CodeWorkspace {
  projectId: string;
  store: FileEditStore;
  /** The editor sessions, made by the editor's chunk when it first loads. */
  sessions: EditorSessionsSlot;
  /** Awaited before every run and comparison. */
  beforeStart: BeforeRunStep;
  /** The motion editor's own before-run step, or null when it unmounts. */
  registerMotionStep: (step: BeforeRunStep | null) => void;
  /** The run controller's callback for each text file the agent changes. */
  onFragment: (path: string, text: string) => void;
  /** The file chosen and the jump waiting to be shown, read with `useCodeFocus`. */
  focus: CodeFocusStore;
  choose: (path: string) => void;
  clearPendingJump: () => void;
  /** Opens a source location text ("file:line:col-line:col"); an invalid text does nothing. */
  jumpTo: (location: string) => void;
  setSelection: Dispatch<SetStateAction<CodeSelection | null>>;
}

export interface CodeFocus {
  /** The file chosen by the user or by a jump. */
  current: string | null;
  pendingJump: SourceRange | null;
}

/** The code views' focus, kept outside React so that a switch draws them and not the whole page. */
export class CodeFocusStore {
  private state: CodeFocus = { current: null, pendingJump: null };
  private readonly listeners = new Set<() => void>();

  snapshot = (): CodeFocus => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  update(change: Partial<CodeFocus>) {
    const next = { ...this.state, ...change };
    if (next.current === this.state.current && next.pendingJump === this.state.pendingJump) return;
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }
}

export function useCodeFocus(code: CodeWorkspace): CodeFocus {
  return useSyncExternalStore(code.focus.subscribe, code.focus.snapshot);
}

/** The store's edits, read by the views that show them. */
export function useFileEdits(store: FileEditStore): FileEditState {
  return useSyncExternalStore(store.subscribe, store.snapshot);
}

function holdsUnsaved(edits: FileEditState): boolean {
  return edits.files.size > 0 || edits.saving.length > 0;
}

/**
 * Whether buffers exist or a save runs. Read by the one view that needs it, not by the page, so a
 * save ending (or the first edit) does not draw the whole page again.
 */
export function useUnsavedCode(code: CodeWorkspace): boolean {
  const { store } = code;
  return useSyncExternalStore(store.subscribe, () => holdsUnsaved(store.snapshot()));
}

/** A file change from elsewhere: the new text becomes the file's saved text and the list is read again. */
export function useCodeFragment(projectId: string) {
  const client = useQueryClient();
  return useCallback(
    (path: string, text: string) => {
      putSavedText(client, projectId, path, text);
      void client.invalidateQueries({ queryKey: fileKeys.files(projectId) });
    },
    [client, projectId],
  );
}

export function useCodeWorkspace({
  projectId,
  setSelection,
  reloadPreview,
  onJump,
}: CodeWorkspaceOptions): CodeWorkspace {
  const client = useQueryClient();
  const [store] = useState(() => new FileEditStore(projectFileWriter(projectId, client)));
  const [sessions] = useState<EditorSessionsSlot>(() => ({}));
  const [focus] = useState(() => new CodeFocusStore());

  const [motionStep] = useState(() => new MotionStepSlot());
  const beforeStart = useMemo(() => beforeRunStep(store, motionStep.read), [store, motionStep]);

  const later = useRef({ reloadPreview, onJump });
  useLayoutEffect(() => {
    later.current = { reloadPreview, onJump };
  });

  const savedTextChanged = useCodeFragment(projectId);
  const onFragment = useCallback(
    (path: string, text: string) => {
      savedTextChanged(path, text);
      if (!store.snapshot().files.has(path))
        setSelection((selection) => (selection?.path === path ? null : selection));
      later.current.reloadPreview?.();
    },
    [savedTextChanged, store, setSelection],
  );

  const choose = useCallback(
    (path: string) => {
      focus.update({ current: path });
      setSelection(null);
    },
    [focus, setSelection],
  );

  const jumpTo = useCallback(
    (location: string) => {
      const range = parseSourceLocation(location);
      if (!range) return;
      focus.update({ current: range.file, pendingJump: range });
      later.current.onJump?.();
    },
    [focus],
  );

  const clearPendingJump = useCallback(() => focus.update({ pendingJump: null }), [focus]);

  return {
    projectId,
    store,
    sessions,
    beforeStart,
    registerMotionStep: motionStep.register,
    onFragment,
    focus,
    choose,
    clearPendingJump,
    jumpTo,
    setSelection,
  };
}
