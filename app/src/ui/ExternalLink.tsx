import type { MouseEvent, ReactNode } from "react";
import { openExternal } from "../shell/opener";

const middleButton = 1;

/**
 * A link to a web address that only ever opens in the default browser: a click (with Ctrl or
 * Shift too) or the middle button hands the address to the shell's opener; the page itself never
 * navigates or opens a window. Without an address it is plain text.
 */
export function ExternalLink({ address, children }: { address: string | null; children?: ReactNode }) {
  if (address === null) return <span>{children}</span>;
  const open = (event: MouseEvent) => {
    event.preventDefault();
    void openExternal(address);
  };
  return (
    <a
      href={address}
      className="text-sky-400 underline"
      onClick={open}
      onAuxClick={(event) => {
        if (event.button === middleButton) open(event);
      }}
    >
      {children}
    </a>
  );
}
