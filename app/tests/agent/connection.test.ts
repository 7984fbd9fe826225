import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeBridge, type FakeBridge } from "../support/fakeBridge";
import { json, stubFetch } from "../support/fakeFetch";

const token = "a".repeat(64);
type ConnectionModule = typeof import("../../src/agent/connection");
type ApiModule = typeof import("../../src/agent");

async function load(): Promise<{ connection: ConnectionModule; client: ApiModule }> {
  vi.resetModules();
  const connection = await import("../../src/agent/connection");
  const client = await import("../../src/agent");
  return { connection, client };
}

/** Lets pending promise reactions run. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  removeBridge();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("agent connection in the desktop application", () => {
  let bridge: FakeBridge;
  let sidecarInfo: unknown;

  beforeEach(() => {
    sidecarInfo = null;
    bridge = installFakeBridge((cmd) => (cmd === "sidecar_info" ? sidecarInfo : undefined));
  });

  it("asks sidecar_info once the module loads", async () => {
    await load();
    expect(bridge.invoke.mock.calls[0][0]).toBe("sidecar_info");
  });

  it("holds calls made before the agent is ready and sends them to the first announced port", async () => {
    const calls = stubFetch(() => json({ ok: true }));
    const { client } = await load();
    const pending = client.api.projects.list();
    await settle();
    expect(calls).toHaveLength(0);
    bridge.fire("sidecar-ready", { port: 4100, token });
    await pending;
    expect(calls[0].url).toBe("http://127.0.0.1:4100/projects");
  });

  it("takes the address from sidecar_info when the agent was already ready", async () => {
    sidecarInfo = { port: 4200, token };
    const { connection } = await load();
    await expect(connection.agentConnection()).resolves.toEqual({ port: 4200, token });
  });

  it("keeps an event's address over a later sidecar_info answer, and a second event replaces it", async () => {
    let answerInfo!: (value: unknown) => void;
    bridge.invoke.mockImplementation(() => new Promise((resolve) => (answerInfo = resolve)));
    const { connection } = await load();
    bridge.fire("sidecar-ready", { port: 4300, token });
    answerInfo({ port: 4999, token });
    await settle();
    expect((await connection.agentConnection()).port).toBe(4300);
    bridge.fire("sidecar-ready", { port: 4301, token });
    expect((await connection.agentConnection()).port).toBe(4301);
  });

  it("ignores a failed sidecar_info and waits for the event", async () => {
    bridge.invoke.mockRejectedValue("Command sidecar_info not found");
    const { connection } = await load();
    const waiting = connection.agentConnection();
    await settle();
    bridge.fire("sidecar-ready", { port: 4400, token });
    await expect(waiting).resolves.toEqual({ port: 4400, token });
  });

  it("tells address listeners about every new address", async () => {
    const { connection } = await load();
    const seen: number[] = [];
    connection.onAgentAddress((info) => seen.push(info.port));
    bridge.fire("sidecar-ready", { port: 1, token });
    bridge.fire("sidecar-ready", { port: 2, token });
    expect(seen).toEqual([1, 2]);
  });
});

describe("waiting for the address within a limit", () => {
  it("fails after the limit, then at once, and resolves once an address arrives", async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge(() => null);
    const { connection } = await load();
    const first = connection.agentConnectionWithin(15_000);
    const firstFailure = expect(first).rejects.toThrow();
    await vi.advanceTimersByTimeAsync(14_999);
    let settled = false;
    first.catch(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await firstFailure;
    await expect(connection.agentConnectionWithin(15_000)).rejects.toThrow();
    // The unlimited wait is still there.
    const unlimited = connection.agentConnection();
    bridge.fire("sidecar-ready", { port: 4500, token });
    await expect(unlimited).resolves.toEqual({ port: 4500, token });
    await expect(connection.agentConnectionWithin(15_000)).resolves.toEqual({ port: 4500, token });
  });

  it("resolves when the address comes in time", async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge(() => null);
    const { connection } = await load();
    const attempt = connection.agentConnectionWithin(15_000);
    await vi.advanceTimersByTimeAsync(5_000);
    bridge.fire("sidecar-ready", { port: 4600, token });
    await expect(attempt).resolves.toEqual({ port: 4600, token });
  });
});

describe("in a plain browser", () => {
  it("rejects every agent call at once without waiting or fetching", async () => {
    const calls = stubFetch(() => json([]));
    const { client } = await load();
    expect(client.isDesktopApp()).toBe(false);
    await expect(client.agentConnection()).rejects.toThrow(/desktop app/);
    await expect(client.api.projects.list()).rejects.toThrow(/desktop app/);
    await expect(client.agentBlob("/x")).rejects.toThrow(/desktop app/);
    expect(calls).toHaveLength(0);
  });
});
