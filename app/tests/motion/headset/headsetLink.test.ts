import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HeadsetLink, type HeadsetCalls, type HeadsetView } from "../../../src/motion/headset/headsetLink";

interface Pending<T> {
  resolve: (value: T) => void;
  reject: (error: Error) => void;
}

/** Fake agent calls whose answers the test releases. */
function fakeCalls() {
  const starts: Pending<{ id?: string; url?: string; expiresAt?: string }>[] = [];
  const syncs: (Pending<unknown[]> & { state: unknown })[] = [];
  const calls = {
    start: vi.fn(() => new Promise((resolve, reject) => starts.push({ resolve, reject }))),
    sync: vi.fn(
      (_: string, state: unknown) => new Promise((resolve, reject) => syncs.push({ resolve, reject, state })),
    ),
    stop: vi.fn(() => Promise.reject(new Error("stop failed is ignored"))),
    qr: vi.fn((url: string) => Promise.resolve(`data:image/png;qr,${url}`)),
  } as unknown as HeadsetCalls & Record<keyof HeadsetCalls, ReturnType<typeof vi.fn>>;
  return { calls, starts, syncs };
}

const session = { id: "s1", url: "http://127.0.0.1:9/headset/s1", expiresAt: "2030-01-01T10:00:00Z" };

function setUp() {
  const fake = fakeCalls();
  let state = { frame: 0 };
  const intents: unknown[] = [];
  const views: HeadsetView[] = [];
  const link = new HeadsetLink(
    fake.calls,
    () => state,
    (intent) => intents.push(intent),
    (view) => views.push(view),
  );
  const view = () => views[views.length - 1];
  const setState = (next: { frame: number }) => (state = next);
  return { ...fake, link, intents, view, setState };
}

/** Lets promise callbacks run without moving the clock. */
const settle = () => vi.advanceTimersByTimeAsync(0);

async function live() {
  const context = setUp();
  const connecting = context.link.connect();
  context.starts[0].resolve(session);
  await connecting;
  return context;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("HeadsetLink", () => {
  it("stops a session whose start answers after the panel went away, once", async () => {
    const { link, starts, calls, view } = setUp();
    const connecting = link.connect();
    expect(view().connecting).toBe(true);
    link.dispose();
    starts[0].resolve(session);
    await connecting;
    expect(calls.stop).toHaveBeenCalledTimes(1);
    expect(calls.stop).toHaveBeenCalledWith("s1");
    expect(calls.qr).not.toHaveBeenCalled();
    expect(calls.sync).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls.sync).not.toHaveBeenCalled();
  });

  it("stops the older session when a newer connect overtakes it", async () => {
    const { link, starts, calls, view } = setUp();
    const first = link.connect();
    const second = link.connect();
    starts[1].resolve({ ...session, id: "s2" });
    await second;
    starts[0].resolve(session);
    await first;
    expect(calls.stop.mock.calls).toEqual([["s1"]]);
    expect(view().session?.id).toBe("s2");
    expect(view().connecting).toBe(false);
    link.dispose();
  });

  it.each([
    ["a failed start", (reject: (e: Error) => void) => reject(new Error("Agent down")), "Agent down", 0],
    [
      "a start without a link",
      (_: unknown, resolve: (v: object) => void) => resolve({ id: "s9" }),
      "The agent did not answer with a headset editing link.",
      1,
    ],
  ])("shows %s and leaves no session behind", async (_, answer, message, stops) => {
    const { link, starts, calls, view } = setUp();
    const connecting = link.connect();
    answer(starts[0].reject, starts[0].resolve);
    await connecting;
    expect(view()).toEqual({ session: null, qr: null, connecting: false, error: message });
    expect(calls.stop).toHaveBeenCalledTimes(stops);
  });

  it("stops the session when the QR code cannot be made", async () => {
    const { link, starts, calls, view } = setUp();
    calls.qr.mockRejectedValueOnce(new Error("The link is too long for a QR code"));
    const connecting = link.connect();
    starts[0].resolve(session);
    await connecting;
    expect(view().error).toBe("The link is too long for a QR code");
    expect(calls.stop).toHaveBeenCalledWith("s1");
  });

  it("keeps one push in flight against an agent that answers in 350 ms, each with the state at sending", async () => {
    const { syncs, setState, calls, link } = await live();
    expect(calls.sync).toHaveBeenCalledTimes(1);
    setState({ frame: 7 });
    await vi.advanceTimersByTimeAsync(300);
    expect(calls.sync).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(50);
    syncs[0].resolve([]);
    await settle();
    setState({ frame: 8 });
    await vi.advanceTimersByTimeAsync(50);
    expect(calls.sync).toHaveBeenCalledTimes(2);
    expect(syncs.map((sync) => sync.state)).toEqual([{ frame: 0 }, { frame: 8 }]);
    link.dispose();
  });

  it("hands the intents over in their order, and none after the session ended", async () => {
    const { syncs, intents, link } = await live();
    syncs[0].resolve([{ action: "seek", frame: 40 }, { action: "key" }]);
    await settle();
    expect(intents).toEqual([{ action: "seek", frame: 40 }, { action: "key" }]);
    await vi.advanceTimersByTimeAsync(100);
    link.disconnect();
    syncs[1].resolve([{ action: "undo" }]);
    await settle();
    expect(intents).toHaveLength(2);
  });

  it("keeps delivering after an intent the editor throws on", async () => {
    const fake = fakeCalls();
    const seen: unknown[] = [];
    const link = new HeadsetLink(
      fake.calls,
      () => ({}),
      (intent) => {
        if (intent === "bad") throw new TypeError("unreadable");
        seen.push(intent);
      },
      () => undefined,
    );
    const connecting = link.connect();
    fake.starts[0].resolve(session);
    await connecting;
    fake.syncs[0].resolve(["bad", "good"]);
    await settle();
    expect(seen).toEqual(["good"]);
    link.dispose();
  });

  it("ends the session on a failed push: shows the message, drops link and QR, stops it", async () => {
    const { syncs, calls, view } = await live();
    expect(view().qr).toBe(`data:image/png;qr,${session.url}`);
    syncs[0].reject(new Error("This headset editing link has expired."));
    await settle();
    expect(view()).toEqual({
      session: null,
      qr: null,
      connecting: false,
      error: "This headset editing link has expired.",
    });
    expect(calls.stop.mock.calls).toEqual([["s1"]]);
    await vi.advanceTimersByTimeAsync(500);
    expect(calls.sync).toHaveBeenCalledTimes(1);
  });

  it("stops once on disconnect, and the panel going away afterwards sends nothing more", async () => {
    const { link, calls, view, syncs } = await live();
    link.disconnect();
    link.disconnect();
    link.dispose();
    syncs[0].reject(new Error("late"));
    await vi.advanceTimersByTimeAsync(500);
    expect(calls.stop).toHaveBeenCalledTimes(1);
    expect(view().session).toBeNull();
    expect(view().error).toBeNull();
  });
});
