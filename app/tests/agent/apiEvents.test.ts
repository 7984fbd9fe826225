import { describe, expect, it } from "vitest";
import { apiCallEventReadsBody, mapApiCallToEvent, safeLabel } from "../../src/agent/apiEvents";

const posts: [string, Record<string, unknown>, unknown][] = [
  ["/projects", { template: "tabletop-ar" }, { name: "project_created", template: "tabletop-ar" }],
  ["/projects", { template: "a:b" }, { name: "project_created", template: "other" }],
  ["/projects/fork", {}, { name: "app_forked" }],
  ["/plugins", {}, { name: "plugin_added" }],
  ["/skills", {}, { name: "skill_added" }],
  ["/projects/p1/captures", {}, { name: "capture_kept" }],
  ["/projects/p1/cover", {}, { name: "project_picture_chosen" }],
  ["/engines/claude-code/login", {}, { name: "ai_sign_in_started", engine: "claude-code" }],
  ["/auth/openrouter/login", {}, { name: "ai_sign_in_started", engine: "openrouter" }],
  ["/runs/r1/approve", { approved: true }, { name: "approval_answered", approved: true }],
  ["/runs/r1/approve", { approved: "yes" }, { name: "approval_answered", approved: false }],
  ["/runs/r1/revert", {}, { name: "run_undone" }],
  ["/runs/r1/feedback", { rating: "up" }, { name: "feedback_given", rating: "up" }],
  ["/runs/r1/feedback", { rating: "down" }, { name: "feedback_given", rating: "down" }],
  ["/runs/r1/feedback", { rating: "none" }, null],
  ["/projects/p1/preview", {}, { name: "preview_opened" }],
  ["/projects/p1/headset/lan", {}, { name: "headset_shared", via: "wifi" }],
  ["/projects/p1/headset/usb", {}, { name: "headset_shared", via: "usb" }],
  ["/projects/p1/publish", { visibility: "private" }, { name: "app_published", visibility: "private" }],
  ["/projects/p1/publish", { visibility: "unlisted" }, { name: "app_published", visibility: "public" }],
  [
    "/projects/p1/cloud",
    { provider: "Acme Cloud" },
    { name: "project_moved", to: "cloud", provider: "Acme Cloud" },
  ],
  ["/projects/p1/cloud/return", {}, { name: "project_moved", to: "computer" }],
  ["/projects/p1/github", {}, { name: "github_linked" }],
  ["/projects/p1/worlds", {}, { name: "world_added" }],
  ["/projects/p1/fanout", {}, { name: "compare_started" }],
  ["/projects/p1/history/abc123/restore", {}, { name: "version_restored" }],
  ["/projects/p1/history/abc123", {}, null],
  ["/projects/p1/files", {}, null],
  ["/projects/p1/extra/cover", {}, null],
  ["/runs", {}, null],
];

describe("mapApiCallToEvent", () => {
  it.each(posts)("POST %s %j → %j", (path, body, event) => {
    expect(mapApiCallToEvent("POST", path, body)).toEqual(event);
  });

  it("takes the path without its query", () => {
    expect(mapApiCallToEvent("POST", "/projects/p1/preview?fresh=1", undefined)).toEqual({
      name: "preview_opened",
    });
    expect(mapApiCallToEvent("POST", "/projects?x=1", { template: "t" })).toEqual({
      name: "project_created",
      template: "t",
    });
  });

  it.each(["GET", "PUT", "DELETE", "PATCH"])("maps no %s call", (method) => {
    expect(mapApiCallToEvent(method, "/projects/p1/history/abc/restore", {})).toBeNull();
  });

  it.each([
    ["no body", undefined],
    ["a list", [{ approved: true }]],
    ["a text", "approved"],
    ["null", null],
  ])("reads %s as an empty body", (_, body) => {
    expect(mapApiCallToEvent("POST", "/runs/r1/approve", body)).toEqual({
      name: "approval_answered",
      approved: false,
    });
  });

  it("does not read inherited members of the body", () => {
    const body = Object.create({ approved: true }) as object;
    expect(mapApiCallToEvent("POST", "/runs/r1/approve", body)).toMatchObject({ approved: false });
  });
});

describe("apiCallEventReadsBody", () => {
  it.each([
    ["POST", "/projects", true],
    ["POST", "/projects?x=1", true],
    ["POST", "/runs/r1/approve", true],
    ["POST", "/runs/r1/feedback", true],
    ["POST", "/projects/p1/publish", true],
    ["POST", "/projects/p1/cloud", true],
    ["post", "/projects/p1/cloud", true],
    ["POST", "/projects/p1/captures", false],
    ["POST", "/projects/p1/cover", false],
    ["POST", "/projects/p1/files", false],
    ["PUT", "/projects/p1/file", false],
    ["PUT", "/projects", false],
    ["GET", "/projects", false],
  ])("%s %s: %s", (method, path, reads) => {
    expect(apiCallEventReadsBody(method, path)).toBe(reads);
  });

  // A body withheld from a call whose event does not read it changes no event.
  it.each(posts)("POST %s: the same event whether or not its body is read", (path, body, event) => {
    const given = apiCallEventReadsBody("POST", path) ? body : undefined;
    expect(mapApiCallToEvent("POST", path, given)).toEqual(event);
  });
});

describe("safeLabel", () => {
  it.each([
    ["claude-sonnet 4.5", "claude-sonnet 4.5"],
    ["org/model@v1 + x & y_z", "org/model@v1 + x & y_z"],
    ["m".repeat(60), "m".repeat(40)],
    ["m".repeat(61), "other"],
    ["with:colon", "other"],
    ["", "other"],
    ["new\nline", "other"],
    [42, "other"],
    [undefined, "other"],
  ])("%j → %j", (value, label) => {
    expect(safeLabel(value)).toBe(label);
  });
});
