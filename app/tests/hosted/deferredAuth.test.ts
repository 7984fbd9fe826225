import { describe, expect, it, vi } from "vitest";
import { deferredAuth } from "../../src/hosted/deferredAuth";
import type { HostedAuth } from "../../src/hosted/hostedAuthTypes";

type Listener = (event: string, session: unknown) => void;

/** A client that records its subscriptions and answers with a fixed session. */
function fakeClient() {
  const listeners = new Set<Listener>();
  const unsubscribed: Listener[] = [];
  const session = { access_token: "token-1", user: { id: "u1" } };
  const answer = async () => ({ data: { session }, error: null });
  const client = {
    getSession: vi.fn(answer),
    refreshSession: vi.fn(answer),
    signOut: vi.fn(async () => ({ error: null })),
    exchangeCodeForSession: vi.fn(answer),
    signInWithOAuth: vi.fn(answer),
    signInWithOtp: vi.fn(answer),
    verifyOtp: vi.fn(answer),
    stopAutoRefresh: vi.fn(async () => {}),
    onAuthStateChange(callback: Listener) {
      listeners.add(callback);
      const unsubscribe = () => {
        listeners.delete(callback);
        unsubscribed.push(callback);
      };
      return { data: { subscription: { id: "s", callback, unsubscribe } } };
    },
  };
  const emit = (event: string) => listeners.forEach((listener) => listener(event, session));
  return { client, auth: client as unknown as HostedAuth, listeners, unsubscribed, emit, session };
}

function setUp(stored: boolean) {
  const fake = fakeClient();
  const loadClient = vi.fn(async () => fake.auth);
  const hasStoredSession = vi.fn(async () => stored);
  return { fake, loadClient, hasStoredSession, auth: deferredAuth(loadClient, hasStoredSession) };
}

describe("deferredAuth", () => {
  it("answers signed out without loading the client when no session is stored", async () => {
    const { auth, loadClient } = setUp(false);
    const seen = vi.fn();
    auth.onAuthStateChange(seen);
    await auth.restoreStoredSession();
    await expect(auth.getSession()).resolves.toEqual({ data: { session: null }, error: null });
    await auth.stopAutoRefresh();
    expect(loadClient).not.toHaveBeenCalled();
    expect(seen).not.toHaveBeenCalled();
  });

  it("restores a stored session: loads once and hands earlier listeners to the client", async () => {
    const { auth, loadClient, fake } = setUp(true);
    const seen = vi.fn();
    auth.onAuthStateChange(seen);
    await Promise.all([auth.restoreStoredSession(), auth.getSession(), auth.restoreStoredSession()]);
    expect(loadClient).toHaveBeenCalledTimes(1);
    fake.emit("INITIAL_SESSION");
    expect(seen).toHaveBeenCalledWith("INITIAL_SESSION", fake.session);
    await expect(auth.getSession()).resolves.toEqual({ data: { session: fake.session }, error: null });
  });

  it.each([
    ["signInWithOAuth", [{ provider: "github" }]],
    ["signInWithOtp", [{ email: "a@example.com" }]],
    ["verifyOtp", [{ email: "a@example.com", token: "123456", type: "email" }]],
    ["exchangeCodeForSession", ["code-1"]],
    ["refreshSession", []],
    ["signOut", []],
  ] as const)("%s loads the client with no session stored and passes its arguments", async (name, args) => {
    const { auth, loadClient, hasStoredSession, fake } = setUp(false);
    const call = auth[name] as (...passed: unknown[]) => Promise<unknown>;
    await call(...args);
    expect(loadClient).toHaveBeenCalledTimes(1);
    expect(fake.client[name]).toHaveBeenCalledWith(...args);
    // Once loaded, the client answers for itself, signed in or not.
    hasStoredSession.mockClear();
    await expect(auth.getSession()).resolves.toEqual({ data: { session: fake.session }, error: null });
    expect(hasStoredSession).not.toHaveBeenCalled();
  });

  it("starts loading on prepare, before any call needs the client, and the calls that follow share that load", async () => {
    const { auth, loadClient, fake } = setUp(false);
    let finish!: () => void;
    loadClient.mockImplementationOnce(() => new Promise((resolve) => (finish = () => resolve(fake.auth))));
    auth.prepare();
    expect(loadClient).toHaveBeenCalledTimes(1);
    const signingIn = auth.signInWithOAuth({ provider: "github" });
    auth.prepare();
    finish();
    await signingIn;
    expect(loadClient).toHaveBeenCalledTimes(1);
    expect(fake.client.signInWithOAuth).toHaveBeenCalledTimes(1);
  });

  it("subscribes listeners added after the load directly, and unsubscribes before or after the load", async () => {
    const { auth, fake } = setUp(true);
    const early = vi.fn();
    const dropped = vi.fn();
    auth.onAuthStateChange(early);
    auth.onAuthStateChange(dropped).data.subscription.unsubscribe();
    await auth.restoreStoredSession();
    const late = vi.fn();
    const lateSubscription = auth.onAuthStateChange(late).data.subscription;
    fake.emit("SIGNED_IN");
    expect(early).toHaveBeenCalledTimes(1);
    expect(late).toHaveBeenCalledTimes(1);
    expect(dropped).not.toHaveBeenCalled();
    lateSubscription.unsubscribe();
    fake.emit("TOKEN_REFRESHED");
    expect(late).toHaveBeenCalledTimes(1);
    expect(early).toHaveBeenCalledTimes(2);
  });

  it("a client that fails to load is loaded again by the next call, and the failure reaches that caller", async () => {
    const fake = fakeClient();
    const loadClient = vi
      .fn<() => Promise<HostedAuth>>()
      .mockRejectedValueOnce(new Error("chunk missing"))
      .mockResolvedValue(fake.auth);
    const auth = deferredAuth(loadClient, async () => true);
    await expect(auth.restoreStoredSession()).resolves.toBeUndefined();
    await expect(auth.getSession()).resolves.toEqual({ data: { session: fake.session }, error: null });
    expect(loadClient).toHaveBeenCalledTimes(2);

    const failing = deferredAuth(
      async () => Promise.reject(new Error("chunk missing")),
      async () => false,
    );
    failing.prepare();
    await expect(failing.signInWithOtp({ email: "a@example.com" })).rejects.toThrow("chunk missing");
  });
});
