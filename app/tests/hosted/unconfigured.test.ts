// A build without the sign-in client key: the page sends nothing to the sign-in service.
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeBridge } from "../support/fakeBridge";

afterEach(() => {
  removeBridge();
  vi.unstubAllGlobals();
});

describe("hosted sign-in without a client key", () => {
  it("is not configured, has no session, refuses every sign-in with a plain text and sends nothing", async () => {
    const fetch = vi.fn();
    vi.stubGlobal("fetch", fetch);
    const bridge = installFakeBridge((cmd) => {
      if (cmd === "secret_get") return JSON.stringify({ access_token: "stored" });
      if (cmd === "sidecar_info") return null;
      return null;
    });
    const { hostedClient, hostedConfigured, notConfiguredMessage } =
      await import("../../src/hosted/hostedClient");
    const { exchangeAuthCode, verifyEmailCode, signInWithEmail, signInWithProvider, signOut } =
      await import("../../src/hosted/signIn");
    const { webApiJson } = await import("../../src/hosted/webApiRequest");

    expect(hostedConfigured).toBe(false);
    await expect(hostedClient.auth.getSession()).resolves.toMatchObject({ data: { session: null } });
    await expect(hostedClient.auth.refreshSession()).resolves.toMatchObject({ data: { session: null } });
    await expect(signInWithProvider("github")).rejects.toThrow(notConfiguredMessage);
    await expect(signInWithEmail("a@b.example", () => {})).rejects.toThrow(notConfiguredMessage);
    await expect(exchangeAuthCode("code-1")).rejects.toThrow(notConfiguredMessage);
    await expect(verifyEmailCode("a@b.example", "123456")).rejects.toThrow(notConfiguredMessage);
    await expect(signOut()).resolves.toBeUndefined();
    await expect(webApiJson("/api/team")).rejects.toThrow();
    expect(fetch).not.toHaveBeenCalled();
    expect(bridge.invoke.mock.calls.filter(([cmd]) => cmd !== "sidecar_info")).toEqual([]);
  });
});
