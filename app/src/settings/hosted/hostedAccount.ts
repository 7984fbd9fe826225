// The hosted sign-in and the maker's agent-key call, in the shape the sign-in client will have.
// Sign-in is not built yet: there is never a session, so nothing here reaches the web API.

export interface HostedSession {
  access_token: string;
  /** Seconds since the Unix epoch; absent counts as 0. */
  expires_at?: number;
}

interface SessionAnswer {
  data: { session: HostedSession | null };
}

export const hostedClient = {
  auth: {
    getSession: async (): Promise<SessionAnswer> => ({ data: { session: null } }),
    refreshSession: async (): Promise<SessionAnswer> => ({ data: { session: null } }),
  },
};

export const accountApi = {
  /** The hosted session's access token, or null when signed out. */
  token: async (): Promise<string | null> => (await currentSession())?.access_token ?? null,
  /** The key the hosted agent accepts; rejects when signed out or when the web API refuses. */
  agentKey: async (_accessToken: string): Promise<string> => {
    throw new Error("The hosted agent key is not available yet.");
  },
};

/** The current hosted session, or null when signed out. */
export async function currentSession(): Promise<HostedSession | null> {
  return (await hostedClient.auth.getSession()).data.session;
}
