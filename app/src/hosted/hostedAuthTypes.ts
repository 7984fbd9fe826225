// What the page uses of the hosted sign-in client, as types only: importing them loads no library.
import type { GoTrueClient } from "@supabase/auth-js";

/** The session as the page reads it; the client's own record carries more. */
export interface HostedSession {
  /** The web API's bearer and the `accessToken` sent to the agent. */
  access_token: string;
  /** Seconds since the Unix epoch; absent counts as 0. */
  expires_at?: number;
  user: { id: string; email?: string };
}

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
