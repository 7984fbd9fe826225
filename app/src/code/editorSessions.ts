// What the editor remembers of each file while the project page lives: document, selection, undo
// history and scroll position, for the files last remembered.
import { historyField } from "@codemirror/commands";
import type { EditorSelection, EditorState, Text } from "@codemirror/state";

export interface EditorScroll {
  top: number;
  left: number;
}

/** The editor's undo-history state, kept opaque. */
export type UndoHistory = unknown;

export interface EditorSession {
  doc: Text;
  selection: EditorSelection;
  /** Absent when the editor has no undo history. */
  history?: UndoHistory;
  scroll: EditorScroll;
}

/** Texts known to be what a document holds, so a session is matched without writing its document out. */
const knownTexts = new WeakMap<Text, string>();

/** Records that `doc` holds exactly `text`. */
export function noteDocText(doc: Text, text: string) {
  knownTexts.set(doc, text);
}

function holdsText(doc: Text, text: string): boolean {
  if (doc.length !== text.length) return false;
  const known = knownTexts.get(doc);
  return known !== undefined ? known === text : doc.toString() === text;
}

export class EditorSessions {
  /** Oldest first. */
  readonly files = new Map<string, EditorSession>();

  constructor(readonly limit = 12) {}

  /** The session of `path` while its document still holds `text`. */
  read(path: string, text: string): EditorSession | undefined {
    const session = this.files.get(path);
    return session && holdsText(session.doc, text) ? session : undefined;
  }

  remember(path: string, state: EditorState, scroll: EditorScroll) {
    this.files.delete(path);
    this.files.set(path, {
      doc: state.doc,
      selection: state.selection,
      history: state.field(historyField, false),
      scroll,
    });
    for (const oldest of this.files.keys()) {
      if (this.files.size <= this.limit) break;
      this.files.delete(oldest);
    }
  }
}
