// One request of a control: whether it runs, and the message of its last failure, which the screen
// shows next to the control (`ErrorText`). A failure never escapes as an unhandled rejection.
import { useCallback, useState } from "react";
import { messageOf } from "./errorMessage";

export interface Action<A extends unknown[]> {
  busy: boolean;
  error: string | null;
  /** Runs the request; answers whether it succeeded. */
  run: (...args: A) => Promise<boolean>;
  clearError: () => void;
}

export function useAction<A extends unknown[]>(request: (...args: A) => Promise<unknown>): Action<A> {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async (...args: A) => {
    setBusy(true);
    try {
      await request(...args);
      setError(null);
      return true;
    } catch (failure) {
      setError(messageOf(failure));
      return false;
    } finally {
      setBusy(false);
    }
  };
  const clearError = useCallback(() => setError(null), []);
  return { busy, error, run, clearError };
}
