import { useEffect, useState } from "react";
import { hostedClient, type HostedSession } from "./hostedClient";

/**
 * The current session: undefined while the stored one is read, null when signed out. Follows every
 * sign-in, refresh and sign-out; a stored read that resolves after a change is dropped, so the hook
 * never falls back to an older session.
 */
export function useSession(): HostedSession | null | undefined {
  const [session, setSession] = useState<HostedSession | null | undefined>(undefined);
  useEffect(() => {
    let current = true;
    let changed = false;
    const { data } = hostedClient.auth.onAuthStateChange((_event, next) => {
      changed = true;
      setSession(next);
    });
    const settle = (stored: HostedSession | null) => {
      if (current && !changed) setSession(stored);
    };
    hostedClient.auth.getSession().then(
      ({ data: answer }) => settle(answer.session),
      () => settle(null),
    );
    return () => {
      current = false;
      data.subscription.unsubscribe();
    };
  }, []);
  return session;
}
