// The text editor of the workspace: CodeMirror through its React wrapper, with changes from
// outside kept out of the undo history and out of `onChange`, and each file's cursor, undo history
// and scroll position restored when the user comes back to it.
import { history, historyField } from "@codemirror/commands";
import { Compartment, EditorState, Transaction, type Extension } from "@codemirror/state";
import { EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import CodeMirror, {
  ExternalChange,
  type ReactCodeMirrorProps,
  type ReactCodeMirrorRef,
} from "@uiw/react-codemirror";
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type Ref } from "react";
import { noteDocText, type EditorScroll, type EditorSessions } from "./editorSessions";

export type CodeEditorProps = Omit<ReactCodeMirrorProps, "onChange" | "ref"> & {
  sessions?: EditorSessions;
  /** The file shown; the editor reads its session only when it mounts. */
  path: string;
  ref?: Ref<ReactCodeMirrorRef>;
  /** The user changed the document (never called for changes from outside). */
  onChange?: (text: string, update: ViewUpdate) => void;
};

let emptyHistory: unknown;
function freshHistory(): Extension {
  emptyHistory ??= EditorState.create({ extensions: history() }).field(historyField);
  return historyField.init(() => emptyHistory);
}

/**
 * A change from outside stays out of the undo history, and the history starts anew: older steps,
 * mapped over a replaced document, would bring back text that is gone.
 */
function externalChangesOutOfHistory(historyStart: Compartment): Extension {
  return EditorState.transactionExtender.of((transaction) =>
    transaction.annotation(ExternalChange) && transaction.docChanged
      ? {
          annotations: Transaction.addToHistory.of(false),
          effects: historyStart.reconfigure(freshHistory()),
        }
      : null,
  );
}

/** The document was replaced from outside: a selection in the old text means nothing in the new one. */
const collapseSelectionOnExternalChange = EditorState.transactionFilter.of((transaction) => {
  if (!transaction.annotation(ExternalChange) || !transaction.docChanged || transaction.selection)
    return transaction;
  const head = Math.min(transaction.startState.selection.main.head, transaction.newDoc.length);
  return [transaction, { selection: { anchor: head }, sequential: true }];
});

function isExternal(update: ViewUpdate): boolean {
  return update.transactions.some((transaction) => transaction.annotation(ExternalChange));
}

/** Remembers the editor's state on changes, selection moves, scrolling and when it closes. */
function rememberSession(sessions: EditorSessions, path: string): Extension {
  return ViewPlugin.define((view) => {
    const scroller = view.scrollDOM;
    // Kept from scroll events: once the editor is detached its scroller reads 0.
    let scroll: EditorScroll = { top: scroller.scrollTop, left: scroller.scrollLeft };
    const remember = () => sessions.remember(path, view.state, scroll);
    const onScroll = () => {
      scroll = { top: scroller.scrollTop, left: scroller.scrollLeft };
      remember();
    };
    scroller.addEventListener("scroll", onScroll, { passive: true });
    return {
      update(update: ViewUpdate) {
        if (update.docChanged || update.selectionSet) remember();
      },
      destroy() {
        scroller.removeEventListener("scroll", onScroll);
        remember();
      },
    };
  });
}

export function CodeEditor({
  sessions,
  path,
  ref,
  onChange,
  onUpdate,
  onCreateEditor,
  extensions,
  value,
  selection,
  ...props
}: CodeEditorProps) {
  const [restored] = useState(() => sessions?.read(path, value ?? ""));
  const callbacks = useRef({ onChange, onUpdate, onCreateEditor });
  useLayoutEffect(() => {
    callbacks.current = { onChange, onUpdate, onCreateEditor };
  });

  const own = useMemo(() => {
    const historyStart = new Compartment();
    return [
      externalChangesOutOfHistory(historyStart),
      collapseSelectionOnExternalChange,
      sessions ? rememberSession(sessions, path) : [],
      historyStart.of(restored?.history !== undefined ? historyField.init(() => restored.history) : []),
    ];
  }, [sessions, path, restored]);
  const allExtensions = useMemo(() => [...(extensions ?? []), ...own], [extensions, own]);

  const handleUpdate = useCallback((update: ViewUpdate) => {
    if (update.docChanged && !isExternal(update)) {
      const text = update.state.doc.toString();
      noteDocText(update.state.doc, text);
      callbacks.current.onChange?.(text, update);
    }
    callbacks.current.onUpdate?.(update);
  }, []);

  const handleCreate = useCallback(
    (view: EditorView, state: EditorState) => {
      // A text without "\r" is the document's text as it stands; one with "\r" was split into lines.
      if (value !== undefined && !value.includes("\r")) noteDocText(state.doc, value);
      callbacks.current.onCreateEditor?.(view, state);
      if (!restored || !view.state.selection.eq(restored.selection)) return;
      view.requestMeasure({
        read: () => restored.scroll,
        write: (scroll) => {
          if (!view.state.selection.eq(restored.selection)) return;
          view.scrollDOM.scrollTop = scroll.top;
          view.scrollDOM.scrollLeft = scroll.left;
        },
      });
    },
    [restored, value],
  );

  return (
    <CodeMirror
      {...props}
      ref={ref}
      value={value}
      selection={restored?.selection ?? selection}
      extensions={allExtensions}
      onUpdate={handleUpdate}
      onCreateEditor={handleCreate}
    />
  );
}
