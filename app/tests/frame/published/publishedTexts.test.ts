import { describe, expect, it } from "vitest";
import {
  addressLabel,
  appTotals,
  detailsLine,
  domainBadge,
  pictureSource,
  renamedSlug,
  tagsFromField,
  type AppFacts,
} from "../../../src/frame/published/publishedTexts";

const app = (facts: Partial<AppFacts>): AppFacts => ({
  id: "a",
  title: "Garden",
  slug: "garden",
  url: "/apps/garden",
  status: "live",
  visibility: "public",
  forkable: true,
  views: 0,
  likes: 0,
  ...facts,
});

describe("totals and details", () => {
  it("groups as in en-US, takes visits from the first app and counts missing values as 0", () => {
    const totals = appTotals([
      app({ views: 1200, likes: 3, visitsThisMonth: 40 }),
      app({ views: undefined as unknown as number, likes: 1, visitsThisMonth: 99 }),
    ]);
    expect(totals.map((total) => `${total.label}=${total.value}`)).toEqual([
      "Apps=2",
      "Views=1,200",
      "Likes=4",
      "Visits this month=40",
    ]);
  });

  it.each([
    [app({ views: 1, likes: 0, bytes: 1048576 * 1.25 }), "1 view · 0 likes · 1.3 MB"],
    [
      app({ views: 2500, likes: 1, category: "Games", forkable: false, build: { bytes: 9 } }),
      "2,500 views · 1 like · Games · 0.0 MB · no forks · headset app",
    ],
  ])("details line %#", (given, line) => {
    expect(detailsLine(given)).toBe(line);
  });

  it("an address without its scheme and final slash", () => {
    expect(addressLabel("https://garden.apps.quillmoor.example/")).toBe("garden.apps.quillmoor.example");
  });
});

describe("forms", () => {
  it.each([
    ["the same name", "garden", undefined],
    ["a cancelled prompt", null, undefined],
    ["an empty answer", "   ", undefined],
    ["spaces and capitals", " MyApp ", "myapp"],
  ])("rename with %s", (_name, answer, sent) => {
    expect(renamedSlug("garden", answer)).toBe(sent);
  });

  it("tags split at commas, trimmed, empty ones dropped", () => {
    expect(tagsFromField("a, , b,")).toEqual(["a", "b"]);
  });

  it.each([
    [
      "its own picture first",
      { picture: "https://p.example/x.png", cover: true, address: "https://a/" },
      "https://p.example/x.png",
    ],
    ["else the cover under the address", { cover: true, address: "https://a/" }, "https://a/cover.png"],
    ["no cover", { cover: false, address: "https://a/" }, undefined],
    ["a cover without an address", { cover: true }, undefined],
  ])("the picture: %s", (_name, facts, source) => {
    expect(pictureSource(facts)).toBe(source);
  });

  it.each([
    ["active", "working"],
    ["problem", "problem"],
    ["waiting", "waiting for DNS"],
    ["renewing", "waiting for DNS"],
  ])("domain state %s reads %s", (state, badge) => {
    expect(domainBadge(state)).toBe(badge);
  });
});
