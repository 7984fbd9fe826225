import { QueryClient, QueryObserver } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeBridge } from "../support/fakeBridge";
import { json, stubFetch } from "../support/fakeFetch";

afterEach(() => {
  removeBridge();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("agent health check", () => {
  it("gives up on an agent that never announces itself, and tries again when it does", async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge(() => null);
    const calls = stubFetch(() => json({ ok: true }));
    vi.resetModules();
    const { healthQueryOptions, refetchHealthOnNewAddress } = await import("../../src/frame/agentHealth");
    const client = new QueryClient();
    refetchHealthOnNewAddress(client);
    const observer = new QueryObserver(client, healthQueryOptions);
    const unsubscribe = observer.subscribe(() => {});

    await vi.advanceTimersByTimeAsync(14_000);
    expect(observer.getCurrentResult().status).toBe("pending");
    // 15 s for the address, then 20 retries that fail at once, 500 ms apart.
    await vi.advanceTimersByTimeAsync(1_000 + 20 * 500 + 100);
    expect(observer.getCurrentResult().status).toBe("error");
    expect(observer.getCurrentResult().failureCount).toBe(21);
    expect(calls).toHaveLength(0);

    bridge.fire("sidecar-ready", { port: 7100, token: "t".repeat(64) });
    await vi.advanceTimersByTimeAsync(10);
    expect(observer.getCurrentResult().status).toBe("success");
    expect(calls.map((call) => call.url)).toEqual(["http://127.0.0.1:7100/health"]);
    unsubscribe();
  });

  it("goes to the agent as soon as the address arrives within the limit", async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge(() => null);
    stubFetch(() => new Response(null, { status: 204 }));
    vi.resetModules();
    const { healthQueryOptions } = await import("../../src/frame/agentHealth");
    const client = new QueryClient();
    const result = client.fetchQuery(healthQueryOptions);
    await vi.advanceTimersByTimeAsync(3_000);
    bridge.fire("sidecar-ready", { port: 7200, token: "t".repeat(64) });
    // A 204 answer still counts as healthy.
    await expect(result).resolves.toBeNull();
  });
});
