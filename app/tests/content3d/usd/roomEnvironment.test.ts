// The room made in a worker: the answer becomes a prefiltered cube texture; any way the worker can
// fail ends in no texture (the viewer then makes the room itself), with the worker ended.
import { afterEach, describe, expect, it, vi } from "vitest";
import { PMREMGenerator, type CompressedCubeTexture, type Texture, type WebGLRenderer } from "three";
import {
  prefilterRoomInWorker,
  room,
  roomPlaceholder,
  roomWorkerTimeoutMs,
  type RoomAnswer,
  type RoomLevel,
} from "../../../src/content3d/usd/roomEnvironment";

afterEach(() => vi.useRealTimers());

class FakeWorker {
  onmessage: ((event: MessageEvent<RoomAnswer>) => void) | null = null;
  onerror: (() => void) | null = null;
  sent: unknown[] = [];
  terminated = false;
  postMessage(message: unknown) {
    this.sent.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  answer(data: RoomAnswer) {
    this.onmessage?.({ data } as MessageEvent<RoomAnswer>);
  }
}

const levels = (): RoomLevel[] =>
  [256, 128, 64, 32, 16, 8].map((side) => ({
    width: side,
    height: side,
    data: new Uint16Array(side * side * 4),
  }));

function started(signal = new AbortController().signal) {
  const worker = new FakeWorker();
  const texture = prefilterRoomInWorker(signal, () => worker as unknown as Worker);
  return { worker, texture };
}

describe("prefilterRoomInWorker", () => {
  it("asks for the room and makes the answer a prefiltered cube of every level", async () => {
    const { worker, texture } = started();
    expect(worker.sent).toEqual([room]);
    const faces = Array.from({ length: 6 }, levels);
    worker.answer({ faces });
    const cube = (await texture) as CompressedCubeTexture;
    expect(cube.isPMREMTexture).toBe(true);
    expect(cube.isCubeTexture).toBe(true);
    expect(cube.generateMipmaps).toBe(false);
    expect(cube.image).toHaveLength(6);
    expect((cube.image as unknown as { mipmaps: RoomLevel[] }[])[5].mipmaps).toBe(faces[5]);
    expect(worker.terminated).toBe(true);
  });

  it.each([
    ["answers an error", (worker: FakeWorker) => worker.answer({ error: "no WebGL in workers" })],
    ["fails to run", (worker: FakeWorker) => worker.onerror?.()],
  ])("gives no texture when the worker %s", async (_, fail) => {
    const { worker, texture } = started();
    fail(worker);
    expect(await texture).toBeUndefined();
    expect(worker.terminated).toBe(true);
  });

  it("gives up on a worker that does not answer in time", async () => {
    vi.useFakeTimers();
    const { worker, texture } = started();
    await vi.advanceTimersByTimeAsync(roomWorkerTimeoutMs - 1);
    expect(worker.terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await texture).toBeUndefined();
    expect(worker.terminated).toBe(true);
  });

  it("ends the worker when the viewer no longer wants the room, and ignores a late answer", async () => {
    const controller = new AbortController();
    const { worker, texture } = started(controller.signal);
    controller.abort();
    worker.answer({ faces: Array.from({ length: 6 }, levels) });
    expect(await texture).toBeUndefined();
    expect(worker.terminated).toBe(true);
  });

  it("gives no texture where no worker can start", async () => {
    const texture = prefilterRoomInWorker(new AbortController().signal, () => {
      throw new Error("workers are not allowed here");
    });
    expect(await texture).toBeUndefined();
  });
});

describe("roomPlaceholder", () => {
  // What a program is compiled for: the room's mapping and its levels as the prefilter lists them.
  // A stand-in that differs in any of them recompiles every program when the room comes.
  const programFacts = (texture: Texture, levels: { width: number; height: number }[]) => ({
    mapping: texture.mapping,
    prefiltered: texture.isPMREMTexture,
    sides: levels.map(({ width, height }) => [width, height]),
  });

  it("has the room's mapping and levels, every face black", () => {
    const generator = new PMREMGenerator({} as WebGLRenderer) as unknown as {
      _setSize(size: number): void;
      _allocateTarget(): { texture: Texture & { mipmaps: { width: number; height: number }[] } };
    };
    generator._setSize(room.size);
    const prefiltered = generator._allocateTarget().texture;
    const placeholder = roomPlaceholder() as CompressedCubeTexture;
    const faces = placeholder.image as unknown as { mipmaps: RoomLevel[] }[];
    expect(faces).toHaveLength(6);
    for (const face of faces)
      expect(programFacts(placeholder, face.mipmaps)).toEqual(programFacts(prefiltered, prefiltered.mipmaps));
    expect(faces.flatMap((face) => face.mipmaps).every((level) => level.data.every((v) => v === 0))).toBe(
      true,
    );
  });
});
