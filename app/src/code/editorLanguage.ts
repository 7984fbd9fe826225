// The syntax for a file, chosen by its name (case-sensitive).
import { css } from "@codemirror/lang-css";
import { javascript } from "@codemirror/lang-javascript";
import { json } from "@codemirror/lang-json";
import type { Extension } from "@codemirror/state";

export function editorLanguage(path: string): Extension[] {
  if (/\.(tsx|jsx|ts|js|mjs)$/.test(path)) return [javascript({ jsx: true, typescript: /tsx?$/.test(path) })];
  if (path.endsWith(".css")) return [css()];
  if (path.endsWith(".json")) return [json()];
  return [];
}
