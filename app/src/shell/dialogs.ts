// The shell's message dialog and file pickers.
import { invoke } from "./bridge";
import { isDesktopApp } from "./desktop";

/** Asks the user to confirm; true for OK. */
export async function confirmAction(message: string): Promise<boolean> {
  if (!isDesktopApp()) return window.confirm(message);
  const answer = await invoke<string>("plugin:dialog|message", {
    message,
    title: "Quillmoor",
    kind: "warning",
    buttons: "OkCancel",
  });
  return answer === "Ok";
}

export interface DialogFilter {
  name: string;
  /** Extensions without the dot. */
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  title?: string;
  filters?: DialogFilter[];
}

/** The shell's file or folder picker: the chosen path or paths, or null when cancelled. */
export async function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  if (!isDesktopApp()) throw new Error("File and folder pickers are available only in the desktop app.");
  return (
    (await invoke<string | string[] | null>("plugin:dialog|open", {
      options: Object.freeze({ ...options }),
    })) ?? null
  );
}
