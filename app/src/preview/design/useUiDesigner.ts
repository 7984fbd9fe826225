// The designer as the page holds it: the store wired to the preview frame, the agent and the
// workspace, with the selected element and the kit's theme loaded as queries.
import { keepPreviousData, useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { api, type CodeSelection, type UiElement, type UiThemeEntry } from "../../agent";
import { uiKeys } from "../../agent/ui";
import { parseSourceLocation } from "../../code/sourceLocation";
import { postToPreview, usePreviewMessages, type PreviewFrameRef } from "../bridge";
import { UiDesignerStore, type DesignerApi, type DesignSnapshot } from "./designerStore";
import { messageOf } from "../../ui/errorMessage";

export interface UiDesignerOptions {
  enabled: boolean;
  projectId: string;
  frame: PreviewFrameRef;
  running: boolean;
  onFragment: (path: string, text: string) => void;
  onSelectCode: (selection: CodeSelection | null) => void;
  /** The agent calls; the real client unless a test gives its own. */
  agent?: DesignerApi;
}

export interface ElementQuery {
  loading: boolean;
  error: string | null;
  data: UiElement | undefined;
}

type Actions = Pick<
  UiDesignerStore,
  | "setView"
  | "setDevice"
  | "show"
  | "pick"
  | "pickPart"
  | "apply"
  | "applyTo"
  | "setTheme"
  | "dragStart"
  | "dragTo"
  | "dragEnd"
  | "replay"
  | "undoLast"
  | "redoLast"
>;

export interface UiDesignState extends DesignSnapshot, Actions {
  projectId: string;
  onFragment: (path: string, text: string) => void;
  element: ElementQuery;
  /** The kit's theme; null while unread or when the project has no kit. */
  theme: UiThemeEntry[] | null;
  /** Whether the project has a UI kit: its theme could be read; "loading" until the agent answers. */
  kit: "loading" | "present" | "absent";
}

export const agentDesignerApi: DesignerApi = {
  edit: (id, source, signature, edit, draft) => api.ui.edit(id, source, signature, edit, draft),
  setTheme: (id, name, value) => api.ui.setTheme(id, name, value),
  writeFile: (id, path, content, expected) => api.projects.writeFile(id, path, content, expected),
};

/** The code editor's view of an element: its file and lines, when its source is a location. */
export function codeSelectionOf(element: UiElement): CodeSelection | null {
  const range = parseSourceLocation(element.source);
  if (!range) return null;
  return { path: range.file, fromLine: range.from.line, toLine: range.to.line, text: element.code };
}

function problemOf(error: unknown): string | null {
  return error === null || error === undefined ? null : messageOf(error);
}

export function useUiDesigner({
  enabled,
  projectId,
  frame,
  running,
  onFragment,
  onSelectCode,
  agent = agentDesignerApi,
}: UiDesignerOptions): UiDesignState {
  const client = useQueryClient();
  const hooks = {
    projectId,
    running,
    api: agent,
    post: (op: string, fields?: Record<string, unknown>) => postToPreview(frame.current, op, fields),
    onFragment,
    onCodeChanged: () => void client.invalidateQueries({ queryKey: uiKeys.elements(projectId) }),
    onThemeChanged: () => void client.invalidateQueries({ queryKey: uiKeys.theme(projectId) }),
  };
  const [store] = useState(() => new UiDesignerStore(hooks));
  useLayoutEffect(() => store.configure(hooks));
  const state = useSyncExternalStore(store.subscribe, store.snapshot);

  useEffect(() => {
    if (!enabled) return;
    store.enable();
    return () => store.disable();
  }, [enabled, store]);

  usePreviewMessages(frame, (message) => store.receive(message), enabled);

  const selected = state.selected;
  const elementQuery = useQuery({
    queryKey: uiKeys.element(projectId, selected?.source ?? "", selected?.signature ?? ""),
    queryFn: () => api.ui.element(projectId, selected!.source, selected!.signature),
    enabled: enabled && selected !== null,
    retry: false,
    placeholderData: keepPreviousData,
  });
  // An element the agent does not know is as good as none.
  const element = enabled && selected ? (elementQuery.data ?? undefined) : undefined;
  useLayoutEffect(() => store.setElement(element ?? null), [store, element]);

  const reportSelection = useRef(onSelectCode);
  useLayoutEffect(() => {
    reportSelection.current = onSelectCode;
  });
  const elementSource = element?.source;
  const elementSignature = element?.signature;
  const reportedElement = useRef(false);
  useEffect(() => {
    const shown = element !== undefined;
    // Without an element (the selection cleared, or its element not loaded) its code goes too, so
    // that it does not ride along with the next prompt.
    if (shown || reportedElement.current) reportSelection.current(shown ? codeSelectionOf(element) : null);
    reportedElement.current = shown;
    // Reported once per element place, not on every reload of the same element.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [elementSource, elementSignature]);

  const themeQuery = useQuery({
    queryKey: uiKeys.theme(projectId),
    queryFn: () => api.ui.theme(projectId),
    enabled,
    retry: false,
  });
  const theme = themeQuery.data?.theme ?? null;

  useEffect(() => {
    if (!enabled) return;
    const onKey = (event: KeyboardEvent) => {
      if (store.handleKey(event)) event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [enabled, store]);

  return {
    ...state,
    projectId,
    onFragment,
    element: {
      loading: selected !== null && elementQuery.isFetching && element === undefined,
      error: problemOf(elementQuery.error),
      data: element,
    },
    theme,
    kit: theme ? "present" : themeQuery.isError ? "absent" : "loading",
    setView: store.setView,
    setDevice: store.setDevice,
    show: store.show,
    pick: store.pick,
    pickPart: store.pickPart,
    apply: store.apply,
    applyTo: store.applyTo,
    setTheme: store.setTheme,
    dragStart: store.dragStart,
    dragTo: store.dragTo,
    dragEnd: store.dragEnd,
    replay: store.replay,
    undoLast: store.undoLast,
    redoLast: store.redoLast,
  };
}
