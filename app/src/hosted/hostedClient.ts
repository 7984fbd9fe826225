// The hosted sign-in client. Its whole session, and the PKCE verifier of a sign-in under way, live in
// the vault. A build without a client key has no client at all: nothing is sent, there is never a
// session, and every sign-in fails with a plain text.
import { GoTrueClient, type Session } from "@supabase/auth-js";
import { secretStore } from "../shell/secretStore";
import { hostedSettings } from "./hostedSettings";

/** The session as the page reads it; the client's own record carries more. */
export interface HostedSession {
  /** The web API's bearer and the `accessToken` sent to the agent. */
  access_token: string;
  /** Seconds since the Unix epoch; absent counts as 0. */
  expires_at?: number;
  user: { id: string; email?: string };
}

/** The vault name of the session; the verifier goes under this name followed by "-code-verifier". */
export const sessionVaultName = "supabase.session";

export const hostedConfigured = hostedSettings.publishableKey !== "";

export const notConfiguredMessage = "Hosted sign-in is not configured in this build.";

/** The shell rejects with its error text; the sign-in client expects errors. */
function asError(failure: unknown): Error {
  return failure instanceof Error ? failure : new Error(String(failure));
}

const vaultStorage = {
  isServer: false,
  // A vault that cannot be read counts as signed out; the client then writes and removes nothing,
  // so the stored session stays as it is.
  async getItem(name: string): Promise<string | null> {
    try {
      return await secretStore.get(name);
    } catch {
      return null;
    }
  },
  async setItem(name: string, value: string): Promise<void> {
    await secretStore.set(name, value).catch((failure: unknown) => Promise.reject(asError(failure)));
  },
  async removeItem(name: string): Promise<void> {
    await secretStore.delete(name).catch((failure: unknown) => Promise.reject(asError(failure)));
  },
};

export type HostedAuth = Pick<
  GoTrueClient,
  | "getSession"
  | "refreshSession"
  | "onAuthStateChange"
  | "signOut"
  | "exchangeCodeForSession"
  | "signInWithOAuth"
  | "signInWithOtp"
  | "verifyOtp"
  | "stopAutoRefresh"
>;

function connectedAuth(): HostedAuth {
  return new GoTrueClient({
    url: `${hostedSettings.authUrl}/auth/v1`,
    headers: { apikey: hostedSettings.publishableKey },
    storageKey: sessionVaultName,
    storage: vaultStorage,
    flowType: "pkce",
    persistSession: true,
    autoRefreshToken: true,
    detectSessionInUrl: false,
  });
}

function unconfiguredAuth(): HostedAuth {
  const noSession = async () => ({ data: { session: null as Session | null }, error: null });
  const refused = async () => ({
    data: { session: null, user: null, url: null, provider: null, messageId: null },
    error: new Error(notConfiguredMessage),
  });
  const auth = {
    getSession: noSession,
    refreshSession: noSession,
    onAuthStateChange: () => ({
      data: { subscription: { id: "", callback: () => {}, unsubscribe: () => {} } },
    }),
    signOut: async () => ({ error: null }),
    exchangeCodeForSession: refused,
    signInWithOAuth: refused,
    signInWithOtp: refused,
    verifyOtp: refused,
    stopAutoRefresh: async () => {},
  };
  return auth as unknown as HostedAuth;
}

export const hostedClient: { auth: HostedAuth } = {
  auth: hostedConfigured ? connectedAuth() : unconfiguredAuth(),
};

/** The current session's access token, or null when signed out. */
export async function accessToken(): Promise<string | null> {
  return (await hostedClient.auth.getSession()).data.session?.access_token ?? null;
}
