import { describe, expect, it } from "vitest";
import { isCommunitySort } from "../../../src/frame/community/communitySorts";
import {
  appCountText,
  collectionsOf,
  emptyListText,
  likeTitle,
  makerName,
  withLike,
} from "../../../src/frame/community/communityTexts";
import type { CommunityPage } from "../../../src/hosted/webApi";

const page: CommunityPage = {
  apps: [
    { id: "a", title: "A", handle: "ann", url: "/apps/a", likes: 0, views: 3 },
    { id: "b", title: "B", handle: "bo", url: "/apps/b", likes: 5, views: 1 },
  ],
  me: { liked: [], following: [], collections: [] },
};

describe("the optimistic like", () => {
  it("0 → 1 → 0, touching only the liked app", () => {
    const liked = withLike(page, "a", true);
    expect([liked.apps[0].likes, liked.apps[1].likes, liked.me?.liked]).toEqual([1, 5, ["a"]]);
    const back = withLike(liked, "a", false);
    expect([back.apps[0].likes, back.me?.liked]).toEqual([0, []]);
  });

  it("never goes below 0, and a signed-out page stays without me", () => {
    expect(withLike(page, "a", false).apps[0].likes).toBe(0);
    expect(withLike({ ...page, me: null }, "b", true).me).toBeNull();
  });
});

describe("texts", () => {
  it.each([
    ["webxr", "views", "No public projects have recorded this skill yet."],
    [undefined, "following", "The people you follow have published nothing yet."],
    [undefined, "likes", "Nothing here yet. Publish a project and make it public, and it shows up here."],
  ] as const)("an empty list with skill %s and sort %s", (skill, sort, text) => {
    expect(emptyListText(skill, sort)).toBe(text);
  });

  it.each([
    [false, false, "Sign in to like"],
    [true, true, "Take the like back"],
    [true, false, "Like"],
  ])("like tooltip signed in %s, liked %s", (signedIn, liked, title) => {
    expect(likeTitle(signedIn, liked)).toBe(title);
  });

  it("counts and makers", () => {
    expect([appCountText(0), appCountText(1), appCountText(2)]).toEqual(["0 apps", "one app", "2 apps"]);
    expect([makerName({ author: "", handle: "bo" }), makerName({ author: "Bo", handle: "bo" })]).toEqual([
      "@bo",
      "Bo",
    ]);
  });

  it("sorts are known by id only, including inherited names", () => {
    expect(["views", "following", "toString", undefined].map(isCommunitySort)).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });
});

it("collections are read leniently", () => {
  const me = {
    liked: [],
    following: [],
    collections: [{ id: "c1", name: "Faves", url: "/collections/c1", apps: ["a", 3] }, { id: 4 }, null],
  };
  expect(collectionsOf(me)).toEqual([{ id: "c1", name: "Faves", url: "/collections/c1", apps: ["a"] }]);
});
