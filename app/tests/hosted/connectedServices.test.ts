import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { json, stubFetch, type FetchCall } from "../support/fakeFetch";

vi.mock("../../src/hosted/hostedSettings", () => ({
  hostedSettings: { authUrl: "", publishableKey: "", webApiBase: "https://quillmoor.example" },
}));
vi.mock("../../src/hosted/hostedClient", () => ({ accessToken: async () => "token-1" }));

const { groupConnectedAccounts, projectServices } = await import("../../src/hosted/connectedServices");
const { connectApi } = await import("../../src/hosted/webApi");

const account = (id: string, app: string, healthy: boolean, icon?: string) => ({
  id,
  app,
  appName: `${app} name ${id}`,
  icon,
  healthy,
});

afterEach(() => {
  localStorage.clear();
  vi.unstubAllGlobals();
});

describe("groupConnectedAccounts", () => {
  it("keeps each app's first account's name and icon, in first-seen order, healthy when any is", () => {
    expect(
      groupConnectedAccounts([
        account("1", "slack", true, "s1.png"),
        account("2", "github", false),
        account("3", "slack", false, "s3.png"),
        account("4", "github", true),
        account("5", "slack", true),
        account("6", "notion", false),
      ]),
    ).toEqual([
      { app: "slack", name: "slack name 1", icon: "s1.png", healthy: true },
      { app: "github", name: "github name 2", icon: undefined, healthy: true },
      { app: "notion", name: "notion name 6", icon: undefined, healthy: false },
    ]);
  });
});

describe("projectServices", () => {
  it.each([
    ["missing", null, []],
    ["not JSON", "{oops", []],
    ["not a list", '{"0":"slack"}', []],
    ["a text", '"slack"', []],
    ["null", "null", []],
    ["a mixed list", '["slack", 3, null, {"a":1}, "github"]', ["slack", "github"]],
  ])("reads %s stored data as its text items", (_, stored, list) => {
    if (stored !== null) localStorage.setItem("quillmoor.services.p1", stored);
    expect(projectServices.get("p1")).toEqual(list);
  });

  it("stores a list as JSON and removes the key for an empty one", () => {
    projectServices.set("p1", ["slack"]);
    expect(localStorage.getItem("quillmoor.services.p1")).toBe('["slack"]');
    projectServices.set("p1", []);
    expect(localStorage.getItem("quillmoor.services.p1")).toBeNull();
  });

  it("ignores a storage that refuses writes", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => projectServices.set("p1", ["slack"])).not.toThrow();
    setItem.mockRestore();
  });
});

describe("connectApi.forRun", () => {
  let calls: FetchCall[];
  let answer: () => Response;
  beforeEach(() => {
    answer = () =>
      json({
        accounts: [
          account("1", "slack", false),
          account("2", "github", true),
          account("3", "slack", true),
          account("4", "notion", false),
          account("5", "linear", true),
        ],
      });
    calls = stubFetch(() => answer());
  });

  it("asks nothing when the project chose no service", async () => {
    await expect(connectApi.forRun("p1")).resolves.toBeUndefined();
    expect(calls).toEqual([]);
  });

  it("hands the chosen healthy apps in the accounts' order; a chosen app with only broken accounts is left out", async () => {
    projectServices.set("p1", ["notion", "github", "slack"]);
    await expect(connectApi.forRun("p1")).resolves.toEqual(["slack", "github"]);
    expect(calls.map((call) => call.url)).toEqual(["https://quillmoor.example/api/connect/accounts"]);
  });

  it.each([
    ["none is left", () => json({ accounts: [account("4", "notion", false)] })],
    ["the accounts cannot be read", () => json({ error: "down" }, { status: 500 })],
    ["the answer has no list", () => json({ accounts: "nope" })],
  ])("answers nothing when %s", async (_, response) => {
    projectServices.set("p1", ["notion"]);
    answer = response;
    await expect(connectApi.forRun("p1")).resolves.toBeUndefined();
  });
});
