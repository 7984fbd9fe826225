import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

type Listener = (event: string, session: unknown) => void;
const auth = vi.hoisted(() => ({
  listeners: new Set<(event: string, session: unknown) => void>(),
  stored: undefined as unknown as (answer: unknown) => void,
  failStored: undefined as unknown as (error: unknown) => void,
}));

vi.mock("../../src/hosted/hostedClient", () => ({
  hostedClient: {
    auth: {
      getSession: () =>
        new Promise((resolve, reject) => {
          auth.stored = (session) => resolve({ data: { session }, error: null });
          auth.failStored = reject;
        }),
      onAuthStateChange: (listener: Listener) => {
        auth.listeners.add(listener);
        return { data: { subscription: { unsubscribe: () => auth.listeners.delete(listener) } } };
      },
    },
  },
}));

const { useSession } = await import("../../src/hosted/useSession");
const session = (token: string) => ({ access_token: token, expires_at: 1, user: { id: "u" } });
const change = (event: string, next: unknown) =>
  act(() => auth.listeners.forEach((listener) => listener(event, next)));

beforeEach(() => auth.listeners.clear());

describe("useSession", () => {
  it("is undefined while the stored session is read, then that session, then every change", async () => {
    const { result, unmount } = renderHook(() => useSession());
    expect(result.current).toBeUndefined();
    await act(async () => auth.stored(session("stored")));
    expect(result.current).toEqual(session("stored"));
    await change("TOKEN_REFRESHED", session("refreshed"));
    expect(result.current).toEqual(session("refreshed"));
    await change("SIGNED_OUT", null);
    expect(result.current).toBeNull();
    unmount();
    expect(auth.listeners.size).toBe(0);
  });

  it("keeps a change when the stored read resolves after it", async () => {
    const { result } = renderHook(() => useSession());
    await change("SIGNED_IN", session("new"));
    await act(async () => auth.stored(session("older")));
    expect(result.current).toEqual(session("new"));
  });

  it("is signed out when the stored session cannot be read", async () => {
    const { result } = renderHook(() => useSession());
    await act(async () => auth.failStored(new Error("locked")));
    expect(result.current).toBeNull();
  });
});
