// The hosted sign-in session. Until sign-in exists nobody is signed in: no session is stored and
// auth-state listeners hear nothing.

export interface HostedSession {
  accessToken: string;
}

export type AuthStateListener = (event: string, session: HostedSession | null) => void;

export const hostedClient = {
  session: async (): Promise<HostedSession | null> => null,
  onAuthStateChange(_listener: AuthStateListener): { data: { subscription: { unsubscribe: () => void } } } {
    return { data: { subscription: { unsubscribe: () => {} } } };
  },
};

/** The current session: undefined while it is read, null when signed out. */
export function useSession(): HostedSession | null | undefined {
  return null;
}
