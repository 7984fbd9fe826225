// The hosted sign-in client. A build without a client key has no client at all: nothing is sent,
// there is never a session, and every sign-in fails with a plain text. With a key, the client's
// library loads on first use or when a session is stored.
import type { Session } from "@supabase/auth-js";
import { deferredAuth, type DeferredAuth } from "./deferredAuth";
import { hostedSettings } from "./hostedSettings";
import { readVault, sessionVaultName } from "./sessionVault";

export type { HostedAuth, HostedSession } from "./hostedAuthTypes";
export { sessionVaultName };

export const hostedConfigured = hostedSettings.publishableKey !== "";

export const notConfiguredMessage = "Hosted sign-in is not configured in this build.";

function connectedAuth(): DeferredAuth {
  return deferredAuth(
    () => import("./hostedAuthClient").then((module) => module.connectedAuth(sessionVaultName)),
    async () => (await readVault(sessionVaultName)) !== null,
  );
}

function unconfiguredAuth(): DeferredAuth {
  const noSession = async () => ({ data: { session: null as Session | null }, error: null });
  const refused = async () => ({
    data: { session: null, user: null, url: null, provider: null, messageId: null },
    error: new Error(notConfiguredMessage),
  });
  const auth = {
    restoreStoredSession: async () => {},
    prepare: () => {},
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
  return auth as unknown as DeferredAuth;
}

export const hostedClient: { auth: DeferredAuth } = {
  auth: hostedConfigured ? connectedAuth() : unconfiguredAuth(),
};

/** The current session's access token, or null when signed out. */
export async function accessToken(): Promise<string | null> {
  return (await hostedClient.auth.getSession()).data.session?.access_token ?? null;
}
