// The status line after a capture: the check without its verdict word, in red when it failed.
export interface FrameStatus {
  text: string;
  failed: boolean;
}

export function checkStatus(check: string): FrameStatus | null {
  if (check.startsWith("ok")) return { text: check.replace(/^ok: /, ""), failed: false };
  if (check.startsWith("failed")) return { text: check.replace(/^failed: /, ""), failed: true };
  return null;
}
