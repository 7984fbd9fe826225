// The take editor's keyboard shortcuts: which key press means what, given where it happened.

export type ShortcutAction = "save" | "undo" | "redo" | "toggle-play" | "suppress";

const nonTextInputs = new Set(["checkbox", "radio", "button", "submit", "reset", "range", "color", "file"]);

/** Text fields, lists and editable text keep their own Ctrl+Z and Space. */
function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target.closest("[contenteditable='true']")) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (target instanceof HTMLInputElement) return !nonTextInputs.has(target.type);
  return target.closest("[role='listbox'],[role='textbox']") !== null;
}

function isButtonTarget(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && target.closest("button,[role='button']") !== null;
}

/** The shortcut of a key press in the editor, or null when the press is not one. */
export function interactionKeys(event: KeyboardEvent): ShortcutAction | null {
  const command = event.ctrlKey || event.metaKey;
  const key = event.key.toLowerCase();
  if (command && key === "s") return "save";
  if (isTextTarget(event.target)) return null;
  if (command && key === "z") return event.shiftKey ? "redo" : "undo";
  if (event.key === " " && !command && !isButtonTarget(event.target)) {
    return event.repeat ? "suppress" : "toggle-play";
  }
  return null;
}
