// The hosted sign-in client. Until sign-in exists nobody is signed in: there is never a session, a
// refresh gives none, and auth-state listeners hear nothing.

export interface HostedSession {
  /** Sent to the agent as `accessToken` or as the hosted key. */
  access_token: string;
  /** Seconds since the Unix epoch; absent counts as 0. */
  expires_at?: number;
  user?: { email?: string };
}

/** What `getSession` and `refreshSession` answer: a session, or null when there is none. */
export interface SessionAnswer {
  data: { session: HostedSession | null };
}

export type AuthStateListener = (event: string, session: HostedSession | null) => void;

const noSession = async (): Promise<SessionAnswer> => ({ data: { session: null } });

export const hostedClient = {
  auth: {
    getSession: noSession,
    /** A fresh session, or null when the refresh failed (the caller then keeps the old one). */
    refreshSession: noSession,
    onAuthStateChange(_listener: AuthStateListener): {
      data: { subscription: { unsubscribe: () => void } };
    } {
      return { data: { subscription: { unsubscribe: () => {} } } };
    },
  },
};

/** The current session: undefined while it is read, null when signed out. */
export function useSession(): HostedSession | null | undefined {
  return null;
}
