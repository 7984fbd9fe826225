import { describe, expect, it } from "vitest";
import { genericModelDecodeError, modelDecodeErrorText } from "../../src/content3d/modelDecodeErrorText";

describe("modelDecodeErrorText", () => {
  it.each<[string, unknown, string]>([
    [
      "a short message",
      new Error("A model resource points outside this project."),
      "A model resource points outside this project.",
    ],
    ["240 characters", new Error("x".repeat(240)), "x".repeat(240)],
    ["241 characters", new Error("x".repeat(241)), genericModelDecodeError],
    ["an empty message", new Error(""), genericModelDecodeError],
    ["a plain text", "error while parsing an .obj file", genericModelDecodeError],
    ["no error at all", undefined, genericModelDecodeError],
    ["a loader's name", new Error("three.GLTFLoader: bad"), genericModelDecodeError],
    ["inline data", new Error("could not read DATA:image/png"), genericModelDecodeError],
    ["a blob address", new Error("failed blob:x"), genericModelDecodeError],
    ["a web address", new Error("fetch of HTTPS://host/a failed"), genericModelDecodeError],
    ["a word that only starts like a scheme", new Error("https: is not a file"), "https: is not a file"],
  ])("%s", (_case, error, text) => {
    expect(modelDecodeErrorText(error)).toBe(text);
  });
});
