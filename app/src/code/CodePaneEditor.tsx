// The code pane's editor with its languages, theme and number scrubbing: loaded on first use, so
// the first screen stays small.
import type { EditorView, ViewUpdate } from "@codemirror/view";
import { dracula } from "@uiw/codemirror-theme-dracula";
import { memo, useMemo, useState } from "react";
import { CodeEditor } from "./CodeEditor";
import { editorLanguage } from "./editorLanguage";
import type { EditorSessionsSlot } from "./codeWorkspace";
import { EditorSessions } from "./editorSessions";
import { numberScrub } from "./numberScrub";

export interface CodePaneEditorProps {
  /** The page's sessions; none in replay. */
  sessions?: EditorSessionsSlot;
  path: string;
  value: string;
  editable: boolean;
  /** Number scrubbing is offered only while the file can be saved as it goes. */
  scrubbing: boolean;
  onChange: (text: string) => void;
  onUpdate: (update: ViewUpdate) => void;
  onCreateEditor: (view: EditorView) => void;
  /** Saves the document during and after a scrub; keep it stable, or scrubbing is set up anew. */
  onScrub: (text: string, final: boolean) => void;
}

const basicSetup = { lineNumbers: true, foldGutter: true };

/** Drawn again only when a prop changes: the pane draws on every edit and save, the editor need not. */
export default memo(function CodePaneEditor({
  sessions,
  path,
  value,
  editable,
  scrubbing,
  onChange,
  onUpdate,
  onCreateEditor,
  onScrub,
}: CodePaneEditorProps) {
  const [editorSessions] = useState(() => sessions && (sessions.current ??= new EditorSessions()));
  const extensions = useMemo(
    () => [...editorLanguage(path), ...(scrubbing ? [numberScrub(onScrub)] : [])],
    [path, scrubbing, onScrub],
  );
  return (
    <CodeEditor
      sessions={editorSessions}
      path={path}
      value={value}
      height="100%"
      className="h-full text-[13px]"
      theme={dracula}
      extensions={extensions}
      readOnly={!editable}
      editable={editable}
      basicSetup={basicSetup}
      onChange={onChange}
      onUpdate={onUpdate}
      onCreateEditor={onCreateEditor}
    />
  );
});
