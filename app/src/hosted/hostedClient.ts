// The hosted sign-in client. A build without a client key has no client at all: nothing is sent,
// there is never a session, and every sign-in fails with a plain text. With a key, the client's
// library loads on first use or when a session is stored.
import type { Session } from "@supabase/auth-js";
import { secretStore } from "../shell/secretStore";
import { deferredAuth, type DeferredAuth } from "./deferredAuth";
import { hostedSettings } from "./hostedSettings";

export type { HostedAuth, HostedSession } from "./hostedAuthTypes";

/** The vault name of the session; the verifier goes under this name followed by "-code-verifier". */
export const sessionVaultName = "supabase.session";

export const hostedConfigured = hostedSettings.publishableKey !== "";

export const notConfiguredMessage = "Hosted sign-in is not configured in this build.";

/** A vault that cannot be read counts as signed out. */
export async function readVault(name: string): Promise<string | null> {
  try {
    return await secretStore.get(name);
  } catch {
    return null;
  }
}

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
