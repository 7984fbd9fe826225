// Opening a page in the default browser, or an item in the file manager, fails when the shell
// refuses it (a scheme it does not open, nothing to hand it to). The control that asked shows the
// message beside itself; the failure never escapes as an unhandled rejection.
import { openExternal } from "../shell/opener";
import { useAction } from "./useAction";

export interface Opener {
  open: (address: string) => void;
  /** The message of the last failed opening; cleared by one that went through. */
  error: string | null;
}

export function useOpener(opener: (address: string) => Promise<unknown> = openExternal): Opener {
  const action = useAction(opener);
  return { open: (address) => void action.run(address), error: action.error };
}
