// The audition's room: made once for the page's auditions, asked again after a failed worker, and
// stopped when every preview that wanted it closed before it was made.
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { RoomLevel } from "../../../src/content3d/usd/roomEnvironment";

type RoomModule = typeof import("../../../src/content3d/audition/auditionRoom");
type Levels = RoomLevel[][] | undefined;
let room: RoomModule;

beforeEach(async () => {
  vi.resetModules();
  room = await import("../../../src/content3d/audition/auditionRoom");
});

const faces = (): RoomLevel[][] =>
  Array.from({ length: 6 }, () => [{ width: 2, height: 2, data: new Uint16Array(16) }]);
const open = () => new AbortController();

/** A worker stand-in that answers when told, or nothing once its signal aborted. */
function slowWorker() {
  const runs: { signal: AbortSignal; answer: (levels: Levels) => void }[] = [];
  const make = vi.fn(
    (signal: AbortSignal) =>
      new Promise<Levels>((resolve) => {
        runs.push({ signal, answer: resolve });
        signal.addEventListener("abort", () => resolve(undefined));
      }),
  );
  return { make, runs };
}

describe("prepareAuditionRoom", () => {
  it("makes the levels once for every later audition, even while the first is on its way", async () => {
    const { make, runs } = slowWorker();
    const first = room.prepareAuditionRoom(open().signal, make);
    const second = room.prepareAuditionRoom(open().signal, make);
    const made = faces();
    runs[0].answer(made);
    expect(await first).toBe(made);
    expect(await second).toBe(made);
    expect(await room.prepareAuditionRoom(open().signal, make)).toBe(made);
    expect(make).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["answers none", async () => undefined],
    ["fails", async () => Promise.reject(new Error("no WebGL in workers"))],
  ])("asks again after a worker that %s", async (_, failing) => {
    expect(await room.prepareAuditionRoom(open().signal, failing)).toBeUndefined();
    const made = faces();
    expect(await room.prepareAuditionRoom(open().signal, async () => made)).toBe(made);
  });

  it("stops the worker only when every preview that wanted the room has closed", async () => {
    const { make, runs } = slowWorker();
    const one = open();
    const two = open();
    void room.prepareAuditionRoom(one.signal, make);
    void room.prepareAuditionRoom(two.signal, make);
    one.abort();
    expect(runs[0].signal.aborted).toBe(false);
    two.abort();
    expect(runs[0].signal.aborted).toBe(true);
    // The next preview starts afresh instead of waiting on the stopped worker.
    const next = room.prepareAuditionRoom(open().signal, make);
    expect(make).toHaveBeenCalledTimes(2);
    const made = faces();
    runs[1].answer(made);
    expect(await next).toBe(made);
  });

  it("keeps levels already made when their preview closes", async () => {
    const made = faces();
    const first = open();
    expect(await room.prepareAuditionRoom(first.signal, async () => made)).toBe(made);
    first.abort();
    const make = vi.fn(async () => faces());
    expect(await room.prepareAuditionRoom(open().signal, make)).toBe(made);
    expect(make).not.toHaveBeenCalled();
  });

  it("gives each audition a texture of its own over the same levels", async () => {
    const made = faces();
    await room.prepareAuditionRoom(open().signal, async () => made);
    const one = await room.auditionRoomTexture(open().signal);
    const two = await room.auditionRoomTexture(open().signal);
    expect(one).toBeDefined();
    expect(one).not.toBe(two);
    one?.dispose();
    expect((two?.image as { mipmaps: RoomLevel[] }[])[0].mipmaps).toBe(made[0]);
  });
});
