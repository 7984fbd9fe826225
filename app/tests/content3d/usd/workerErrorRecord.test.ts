import { describe, expect, it } from "vitest";
import { UsdLoadError } from "../../../src/content3d/usd/loadError";
import { workerErrorRecord } from "../../../src/content3d/usd/workerErrorRecord";

const GiB = 2 ** 30;
const trap = (text: string) => new WebAssembly.RuntimeError(text);

describe("workerErrorRecord", () => {
  it.each([
    "out of memory",
    "Memory allocation of 12 bytes failed",
    "Allocation failed - JavaScript heap",
    "Maximum memory size exceeded",
    "could not allocate the buffer",
  ])("the out-of-memory phrase %j", (text) => {
    expect(workerErrorRecord(new Error(text), 1.25 * GiB, undefined)).toEqual({
      code: "compose",
      message: `scene too large to load: ran out of memory (1.3 GiB of WebAssembly memory in use): ${text}`,
    });
  });

  it.each([
    [
      "a trap with a panic text",
      trap("unreachable"),
      0.5,
      "index out of range",
      "unreachable: index out of range",
    ],
    [
      "a trap past the stack",
      trap("memory access out of bounds"),
      0.5,
      undefined,
      "stack overflow: the scene nests too deeply to read (memory access out of bounds)",
    ],
    [
      "a range error past the call stack",
      new RangeError("Maximum call stack size exceeded"),
      0.5,
      undefined,
      "stack overflow: the scene nests too deeply to read (Maximum call stack size exceeded)",
    ],
    [
      "unreachable without a panic",
      trap("unreachable"),
      0.5,
      undefined,
      "scene too large to load: ran out of memory (0.5 GiB of WebAssembly memory in use): unreachable",
    ],
    [
      "any runtime error above 3 GiB",
      trap("divide by zero"),
      3.5,
      "panicked",
      "scene too large to load: ran out of memory (3.5 GiB of WebAssembly memory in use): divide by zero",
    ],
    ["a runtime error below 3 GiB", trap("divide by zero"), 2.9, undefined, "divide by zero"],
    ["a plain error keeps its text, panic or not", new Error("bad prim"), 0.5, "panicked", "bad prim"],
  ])("%s", (_, error, gib, panic, message) => {
    expect(workerErrorRecord(error, gib * GiB, panic)).toEqual({ code: "compose", message });
  });

  it("keeps another code, its url and status, and its text even when it names memory", () => {
    const error = new UsdLoadError("fetch", "HTTP 503 out of memory", {
      url: "https://x/a.usda",
      status: 503,
    });
    expect(workerErrorRecord(error, 4 * GiB, "panicked")).toEqual({
      code: "fetch",
      message: "HTTP 503 out of memory",
      url: "https://x/a.usda",
      status: 503,
    });
  });

  it("reads a thrown text as the message", () => {
    expect(workerErrorRecord("boom", 0, undefined)).toEqual({ code: "compose", message: "boom" });
  });
});
