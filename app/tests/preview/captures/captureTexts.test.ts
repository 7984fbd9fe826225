import { describe, expect, it } from "vitest";
import {
  captureFileName,
  postOnLinkedInUrl,
  postOnXUrl,
  shareCaption,
  sizeText,
} from "../../../src/preview/captures/captureTexts";

describe("captureFileName", () => {
  it.each([
    ["Solar System!", "solar-system-2026-03-04-10-15-30.jpg"],
    ["!!!", "capture-2026-03-04-10-15-30.jpg"],
    ["  My Room  ", "my-room-2026-03-04-10-15-30.jpg"],
    ["Café Ünïcode 3", "caf-n-code-3-2026-03-04-10-15-30.jpg"],
    ["", "capture-2026-03-04-10-15-30.jpg"],
  ])("%s", (name, file) => {
    expect(captureFileName({ name }, "2026-03-04T10:15:30.123Z")).toBe(file);
  });
});

describe("shareCaption", () => {
  const site = "https://www.quillmoor.example/api";
  it.each([
    ["unpublished", { name: "Orbit" }, site, "Orbit · made with Quillmoor, via www.quillmoor.example"],
    [
      "published",
      { name: "Orbit", published: { url: "https://orbit.quillmoor.example", visibility: "public" } },
      site,
      "Orbit https://orbit.quillmoor.example · made with Quillmoor, via www.quillmoor.example",
    ],
    ["a build without the maker's site", { name: "Orbit" }, "", "Orbit · made with Quillmoor"],
  ])("%s", (_label, project, base, caption) => {
    expect(shareCaption(project, base)).toBe(caption);
  });

  it("escapes the caption in both posts", () => {
    const caption = "A & B #1 · made with Quillmoor?";
    const x = new URL(postOnXUrl(caption));
    expect(x.pathname).toBe("/intent/post");
    expect(x.searchParams.get("text")).toBe(caption);
    expect([...x.searchParams.keys()]).toEqual(["text"]);
    const linkedIn = new URL(postOnLinkedInUrl(caption));
    expect(linkedIn.pathname).toBe("/feed/");
    expect(linkedIn.searchParams.get("shareActive")).toBe("true");
    expect(linkedIn.searchParams.get("text")).toBe(caption);
  });
});

describe("sizeText", () => {
  it.each([
    [0, "1 KB"],
    [300, "1 KB"],
    [1536, "2 KB"],
    [1024 * 1024, "1024 KB"],
  ])("%i bytes", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});
