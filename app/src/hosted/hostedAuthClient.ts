// The connected sign-in client. Its whole session, and the PKCE verifier of a sign-in under way, live
// in the vault. Loaded on first use (see deferredAuth.ts): the library is large.
import { GoTrueClient } from "@supabase/auth-js";
import { secretStore } from "../shell/secretStore";
import type { HostedAuth } from "./hostedAuthTypes";
import { hostedSettings } from "./hostedSettings";
import { readVault } from "./sessionVault";

/** The shell rejects with its error text; the sign-in client expects errors. */
function asError(failure: unknown): Error {
  return failure instanceof Error ? failure : new Error(String(failure));
}

const vaultStorage = {
  isServer: false,
  // The client then writes and removes nothing, so an unreadable stored session stays as it is.
  getItem: readVault,
  async setItem(name: string, value: string): Promise<void> {
    await secretStore.set(name, value).catch((failure: unknown) => Promise.reject(asError(failure)));
  },
  async removeItem(name: string): Promise<void> {
    await secretStore.delete(name).catch((failure: unknown) => Promise.reject(asError(failure)));
  },
};

export function connectedAuth(storageKey: string): HostedAuth {
  return new GoTrueClient({
    url: `${hostedSettings.authUrl}/auth/v1`,
    headers: { apikey: hostedSettings.publishableKey },
    storageKey,
    storage: vaultStorage,
    flowType: "pkce",
    persistSession: true,
    autoRefreshToken: true,
    detectSessionInUrl: false,
  });
}
