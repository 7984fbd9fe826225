// Puts a text on the clipboard. "Copied" shows for a moment after a copy that went through; a
// refused copy (no clipboard, no permission, no focus) leaves its message in `error`.
import { useEffect, useRef, useState } from "react";
import { useAction } from "./useAction";

export const copiedMs = 1500;

export interface Copy {
  copied: boolean;
  error: string | null;
  copy: (text: string) => Promise<boolean>;
}

export function useCopy(): Copy {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const action = useAction(async (text: string) => {
    setCopied(false);
    clearTimeout(timer.current);
    if (!navigator.clipboard) throw new Error("The clipboard cannot be reached here.");
    await navigator.clipboard.writeText(text);
    setCopied(true);
    timer.current = setTimeout(() => setCopied(false), copiedMs);
  });
  return { copied, error: action.error, copy: action.run };
}
