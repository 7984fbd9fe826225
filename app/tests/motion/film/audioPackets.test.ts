import { describe, expect, it } from "vitest";
import { opusPacketSeconds, stampPackets } from "../../../src/motion/film/audioPackets";

describe("opusPacketSeconds", () => {
  it.each([
    ["one 20 ms CELT frame", [0xf8], 0.02],
    ["one 10 ms SILK frame", [0x00], 0.01],
    ["one 60 ms SILK frame", [0x18], 0.06],
    ["two 20 ms hybrid frames", [0x79], 0.04],
    ["two 2.5 ms CELT frames of different sizes", [0x82], 0.005],
    ["three 20 ms CELT frames counted in the second byte", [0xfb, 0x03], 0.06],
    ["a counted packet without its count", [0xfb], 0],
    ["an empty packet", [], 0],
  ])("reads %s", (_name, bytes, seconds) => {
    expect(opusPacketSeconds(Uint8Array.from(bytes))).toBeCloseTo(seconds, 9);
  });
});

describe("stampPackets", () => {
  it("stamps AAC packets 1024 samples apart", () => {
    const packets = stampPackets("aac", [new Uint8Array(3), new Uint8Array(5), new Uint8Array(1)], 48000);
    expect(packets.map(({ timestamp }) => timestamp * 48000)).toEqual([0, 1024, 2048]);
    expect(packets.every(({ duration }) => duration === 1024 / 48000)).toBe(true);
  });

  it("stamps Opus packets by their own lengths", () => {
    const packets = stampPackets(
      "opus",
      [Uint8Array.of(0xf8), Uint8Array.of(0xf9), Uint8Array.of(0xf8)],
      48000,
    );
    expect(packets.map(({ timestamp }) => timestamp)).toEqual([0, 0.02, 0.06]);
  });
});
