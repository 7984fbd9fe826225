// The motion editor, loaded on first use: its whole editor is one chunk.
export { MotionEditor, type MotionEditorProps } from "./editor/MotionEditor";
export { MotionEditor as default } from "./editor/MotionEditor";
