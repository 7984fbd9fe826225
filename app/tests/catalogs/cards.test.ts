// The template picker's cards: built from the catalogue, replaced only by well-formed online
// entries, grouped and filtered.
import { describe, expect, it } from "vitest";
import {
  filterCards,
  mergeOnlineCards,
  readTemplateCard,
  templateCards,
  templateGroupLabel,
  type TemplateCard,
} from "../../src/catalogs/template-picker/cards";
import { templateIds } from "../../src/catalogs/templates";

const splatOnline = {
  id: "splat-world-developer",
  slug: "splat-world",
  label: "Splat World",
  kind: "web",
  hint: "Spark",
  tagline: "Another tagline from the site.",
  ideas: ["One idea"],
  picture: { src: "/site/templates/harbour.webp", alt: "A harbour", of: { title: "Harbour at Dusk" } },
};

const ids = (cards: readonly TemplateCard[]) => cards.map((card) => card.id);

describe("built-in cards", () => {
  it("follow the catalogue, with slugs and default pictures", () => {
    expect(ids(templateCards)).toEqual(templateIds);
    const first = templateCards[0];
    expect(first.slug).toBe("react-xr");
    expect(first.picture).toEqual({
      src: "/site/templates/react-xr.webp",
      alt: "A new project from React XR",
      of: null,
    });
  });

  it.each([
    ["meta-glasses-developer", "Phone & glasses"],
    ["glasses-journal-developer", "Phone & glasses"],
    ["display-glasses-developer", "Display glasses"],
    ["expo-quest-developer", "Headset panel"],
    ["react-xr-developer", "WebXR"],
    ["web-ar-developer", "WebXR"],
    ["unity-quest-developer", "Unity"],
    ["unreal-xr-developer", "Unreal Engine"],
    ["visionos-developer", "visionOS"],
  ])("%s is grouped as %s", (id, group) => {
    expect(templateGroupLabel(templateCards.find((card) => card.id === id)!)).toBe(group);
  });
});

describe("online cards", () => {
  it("replace a built-in card whole, in place; unknown ids are never shown", () => {
    const merged = mergeOnlineCards(templateCards, [
      { ...splatOnline, id: "holodeck-developer" },
      splatOnline,
    ]);
    expect(ids(merged)).toEqual(templateIds);
    expect(merged[1]).toEqual(splatOnline);
    expect(merged[0]).toBe(templateCards[0]);
  });

  it("stay out when they lack a member or have one of the wrong type", () => {
    const broken: unknown[] = [
      null,
      "splat-world-developer",
      { ...splatOnline, kind: "hologram" },
      { ...splatOnline, label: 7 },
      { ...splatOnline, ideas: ["fine", 3] },
      { ...splatOnline, ideas: "one" },
      { ...splatOnline, slug: undefined },
      { ...splatOnline, picture: undefined },
      { ...splatOnline, picture: { src: "/x.webp" } },
      { ...splatOnline, picture: { src: "/x.webp", alt: "x", of: { title: 1 } } },
    ];
    for (const entry of broken) expect(readTemplateCard(entry), JSON.stringify(entry)).toBeNull();
    expect(mergeOnlineCards(templateCards, broken)).toEqual(templateCards);
    expect(mergeOnlineCards(templateCards, undefined)).toEqual(templateCards);
  });

  it("may have no picture or a picture of nothing in particular", () => {
    expect(readTemplateCard({ ...splatOnline, picture: null })?.picture).toBeNull();
    expect(
      readTemplateCard({ ...splatOnline, picture: { src: "/a.webp", alt: "a", of: null } })?.picture?.of,
    ).toBeNull();
  });
});

describe("filtering cards", () => {
  it("splits web and native templates", () => {
    expect(filterCards(templateCards, "", "web")).toHaveLength(16);
    expect(ids(filterCards(templateCards, "", "native"))).toEqual([
      "unity-androidxr-developer",
      "unity-ar-developer",
      "unity-quest-developer",
      "unity-xreal-developer",
      "unreal-xr-developer",
      "visionos-developer",
    ]);
    expect(filterCards(templateCards, "", "all")).toHaveLength(22);
  });

  it("finds the same cards whatever the letter case and surrounding blanks", () => {
    expect(filterCards(templateCards, "  UNITY  ", "all")).toEqual(
      filterCards(templateCards, "unity", "all"),
    );
  });

  it("finds a card by a word that only one of its ideas holds", () => {
    expect(ids(filterCards(templateCards, "marble run", "all"))).toEqual(["react-xr-developer"]);
  });

  it("needs both conditions", () => {
    expect(filterCards(templateCards, "unity", "web")).toEqual([]);
    expect(filterCards(templateCards, "nothing like this anywhere", "all")).toEqual([]);
  });
});
