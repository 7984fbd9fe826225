// The sign-in client is a large library the home screen rarely needs: it is loaded as a sign-in
// starts, on the first call that needs it, or at start when a session is stored (so that the session
// is restored and refreshed as before). Until then a stored-session check answers for it, so a page
// without a session never loads the client.
import type { AuthChangeEvent, Session } from "@supabase/auth-js";
import type { HostedAuth } from "./hostedAuthTypes";

type Listener = (event: AuthChangeEvent, session: Session | null) => void;
type Subscription = ReturnType<HostedAuth["onAuthStateChange"]>["data"]["subscription"];

export interface DeferredAuth extends HostedAuth {
  /** Loads the client now when a session is stored, so that it restores and refreshes it. */
  restoreStoredSession(): Promise<void>;
  /** Starts loading the client, so that it is there by the time a sign-in under way calls it. */
  prepare(): void;
}

export function deferredAuth(
  loadClient: () => Promise<HostedAuth>,
  hasStoredSession: () => Promise<boolean>,
): DeferredAuth {
  let client: HostedAuth | null = null;
  let loading: Promise<HostedAuth> | null = null;
  const listeners = new Set<{ callback: Listener; subscription: Subscription | null }>();

  function load(): Promise<HostedAuth> {
    loading ??= loadClient().then(
      (loaded) => {
        client = loaded;
        for (const listener of listeners)
          listener.subscription = loaded.onAuthStateChange(listener.callback).data.subscription;
        return loaded;
      },
      (failure: unknown) => {
        // A failed load (a chunk that could not be fetched) is tried again by the next call.
        loading = null;
        throw failure;
      },
    );
    return loading;
  }

  /** The client when it is needed now: loaded, or a session waits in the vault. */
  async function clientIfNeeded(): Promise<HostedAuth | null> {
    if (client ?? loading) return load();
    return (await hasStoredSession()) ? load() : null;
  }

  const noSession = { data: { session: null }, error: null };

  const auth: DeferredAuth = {
    prepare() {
      // A failure reaches the call that needs the client, which loads it again.
      load().catch(() => {});
    },
    async restoreStoredSession() {
      // A client that failed to load is loaded again by the next call that needs it.
      await clientIfNeeded().catch(() => null);
    },
    async getSession() {
      const loaded = await clientIfNeeded();
      return loaded ? loaded.getSession() : noSession;
    },
    async refreshSession(...args) {
      return (await load()).refreshSession(...args);
    },
    onAuthStateChange(callback: Listener) {
      const listener = {
        callback,
        subscription: client ? client.onAuthStateChange(callback).data.subscription : null,
      };
      listeners.add(listener);
      const subscription = {
        id: "",
        callback,
        unsubscribe() {
          listeners.delete(listener);
          listener.subscription?.unsubscribe();
        },
      };
      return { data: { subscription } } as ReturnType<HostedAuth["onAuthStateChange"]>;
    },
    async stopAutoRefresh() {
      await client?.stopAutoRefresh();
    },
    async signOut(...args) {
      return (await load()).signOut(...args);
    },
    async exchangeCodeForSession(...args) {
      return (await load()).exchangeCodeForSession(...args);
    },
    async signInWithOAuth(...args) {
      return (await load()).signInWithOAuth(...args);
    },
    async signInWithOtp(...args) {
      return (await load()).signInWithOtp(...args);
    },
    async verifyOtp(...args) {
      return (await load()).verifyOtp(...args);
    },
  };
  return auth;
}
