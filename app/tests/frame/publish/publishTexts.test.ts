import { describe, expect, it } from "vitest";
import type { SavedFilm } from "../../../src/agent/films";
import {
  buildOfferText,
  buildResultText,
  filmKind,
  filmLabel,
  initialForm,
  publishBody,
  publishedLink,
  publishedSizeText,
  staleFilmMessage,
  type PublishForm,
} from "../../../src/frame/publish/publishTexts";

const film = (path: string, projection: string, stereo: string): SavedFilm => ({
  path,
  revision: "r1",
  delivery: { title: "Sunrise", projection, stereo, download: false },
});

describe("film labels", () => {
  it.each([
    ["flat", "mono", "2D"],
    ["flat", "left-right", "3D"],
    ["equirectangular-360", "mono", "360°"],
    ["equirectangular-180", "left-right", "180°"],
    ["fisheye", "mono", "180°"],
  ])("%s %s is %s", (projection, stereo, kind) => {
    expect(filmKind({ projection, stereo })).toBe(kind);
  });

  it("names the first 8 characters of the folder that holds the film", () => {
    expect(filmLabel(film("films/a1b2c3d4e5f6/video.mp4", "flat", "mono"))).toBe(
      "Rendered film: Sunrise · 2D · a1b2c3d4",
    );
  });
});

describe("the publish body", () => {
  const form: PublishForm = { ...initialForm({ name: "Garden" }), description: "Small" };
  const films = [film("films/abc/video.mp4", "flat", "mono")];
  const base = { accessToken: "tok", native: true, films, builtApp: true };

  it("keeps the documented order and leaves film fields out for the interactive project", () => {
    expect(Object.keys(publishBody(form, base))).toEqual([
      "accessToken",
      "title",
      "description",
      "visibility",
      "forkable",
      "includeBuild",
    ]);
  });

  it.each([
    ["native, box on, app built", {}, {}, true],
    ["not native", {}, { native: false }, false],
    ["box off", { includeBuild: false }, {}, false],
    ["no app built", {}, { builtApp: false }, false],
    ["a film chosen", { film: "films/abc/video.mp4" }, {}, false],
  ])("includeBuild when %s", (_name, formChange, contextChange, expected) => {
    expect(publishBody({ ...form, ...formChange }, { ...base, ...contextChange }).includeBuild).toBe(
      expected,
    );
  });

  it("sends the chosen film with its revision, and refuses one the list no longer holds", () => {
    const body = publishBody({ ...form, film: "films/abc/video.mp4" }, base);
    expect([body.film, body.filmRevision]).toEqual(["films/abc/video.mp4", "r1"]);
    expect(() => publishBody({ ...form, film: "films/gone/video.mp4" }, base)).toThrow(staleFilmMessage);
  });

  it("starts as the published visibility, else public", () => {
    expect(initialForm({ name: "A", published: { visibility: "private" } }).visibility).toBe("private");
    expect(initialForm({ name: "A" }).visibility).toBe("public");
  });
});

describe("sizes and links", () => {
  it.each([
    [3, 0, "3 files, 0.0 MB."],
    [12, 1048576 * 2.26, "12 files, 2.3 MB."],
  ])("%i files of %i bytes", (files, bytes, text) => {
    expect(publishedSizeText({ files, bytes })).toBe(text);
  });

  it("the headset app in whole megabytes, or why it was not added", () => {
    expect(buildResultText({ bytes: 1048576 * 41.6 })).toMatch(/download \(42 MB\)/);
    expect(buildResultText({ problem: "No build." })).toBe("The headset app was not added: No build.");
    expect(buildOfferText(undefined)).toMatch(/^To offer the headset app/);
    expect(buildOfferText({ bytes: 1048576 * 3, builtAt: "2026-01-02T12:00:00Z" }, "en-US")).toMatch(
      /^Offer the headset app as a download \(3 MB, built 1\/2\/2026/,
    );
  });

  it("a private link carries its key", () => {
    expect(publishedLink({ url: "https://a.example/", key: "k1" })).toBe("https://a.example/?k=k1");
    expect(publishedLink({ url: "https://a.example/" })).toBe("https://a.example/");
  });
});
