import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { json, stubFetch, type FetchCall } from "../support/fakeFetch";

const session = vi.hoisted(() => ({ token: null as string | null }));

vi.mock("../../src/hosted/hostedSettings", () => ({
  hostedSettings: { authUrl: "", publishableKey: "", webApiBase: "https://quillmoor.example" },
}));
vi.mock("../../src/hosted/hostedClient", () => ({
  accessToken: async () => session.token,
}));

const { webApiJson, webApiPublicJson, signInFirstMessage } = await import("../../src/hosted/webApiRequest");
const { webApi, communityApi, connectApi } = await import("../../src/hosted/webApi");
const { accountApi } = await import("../../src/hosted/accountApi");

let calls: FetchCall[];
let answer: () => Response;

beforeEach(() => {
  session.token = "token-1";
  answer = () => json({ ok: true });
  calls = stubFetch(() => answer());
});
afterEach(() => vi.unstubAllGlobals());

const headerNames = (call: FetchCall) => Object.keys(call.init.headers as Record<string, string>);

describe("webApiJson", () => {
  it("sends the bearer, JSON, the time zone and the source first, then the caller's headers", async () => {
    await webApiJson("/api/team", { method: "POST", body: "{}", headers: { "x-extra": "1" } });
    expect(calls[0].url).toBe("https://quillmoor.example/api/team");
    expect(calls[0].init.method).toBe("POST");
    expect(calls[0].init.body).toBe("{}");
    expect(headerNames(calls[0])).toEqual([
      "authorization",
      "content-type",
      "x-timezone",
      "x-quillmoor-source",
      "x-extra",
    ]);
    expect(calls[0].headers.get("authorization")).toBe("Bearer token-1");
    expect(calls[0].headers.get("x-timezone")).toBe(Intl.DateTimeFormat().resolvedOptions().timeZone);
    expect(calls[0].headers.get("x-quillmoor-source")).toBe("app");
  });

  it.each([
    ["a plain record", { "Content-Type": "text/plain" }],
    ["a header list", [["CONTENT-TYPE", "text/plain"]] as [string, string][]],
    ["a Headers object", new Headers({ "content-type": "text/plain" })],
  ])(
    "lets the caller's header replace one of its own in place, whatever its case (%s)",
    async (_, headers) => {
      await webApiJson("/api/profile", { headers });
      const sent = calls[0].init.headers as Record<string, string>;
      expect(Object.keys(sent).map((name) => name.toLowerCase())).toEqual([
        "authorization",
        "content-type",
        "x-timezone",
        "x-quillmoor-source",
      ]);
      expect(calls[0].headers.get("content-type")).toBe("text/plain");
    },
  );

  it.each([
    ["204 gives an empty record", () => new Response(null, { status: 204 }), { resolves: {} }],
    ["a 2xx body that is not JSON gives an empty record", () => new Response("<html>"), { resolves: {} }],
    [
      "a refusal raises its error text",
      () => json({ error: "Handle taken." }, { status: 409 }),
      { rejects: "Handle taken." },
    ],
    [
      "a refusal without JSON raises the status",
      () => new Response("Bad gateway", { status: 502 }),
      { rejects: "502" },
    ],
    [
      "an empty error text falls back to the status",
      () => json({ error: "" }, { status: 400 }),
      { rejects: "400" },
    ],
  ])("%s", async (_, response, outcome) => {
    answer = response;
    const call = webApiJson("/api/profile");
    if ("resolves" in outcome) await expect(call).resolves.toEqual(outcome.resolves);
    else await expect(call).rejects.toThrow(new Error(outcome.rejects));
  });

  it("sends nothing while signed out", async () => {
    session.token = null;
    await expect(webApiJson("/api/team")).rejects.toThrow(signInFirstMessage);
    await expect(webApi.team.get()).rejects.toThrow(signInFirstMessage);
    await expect(connectApi.accounts()).rejects.toThrow(signInFirstMessage);
    expect(calls).toEqual([]);
  });
});

describe("webApiPublicJson", () => {
  it("sends only the bearer when signed in, and nothing at all when signed out", async () => {
    await webApiPublicJson("/api/community?sort=new");
    session.token = null;
    await webApiPublicJson("/api/community?sort=new");
    expect(calls.map((call) => call.init.headers)).toEqual([{ authorization: "Bearer token-1" }, {}]);
  });
});

describe("addresses", () => {
  it.each([
    [() => communityApi.page("likes"), "/api/community?sort=likes"],
    [() => communityApi.page("new", "glasses small"), "/api/community?sort=new&skill=glasses%20small"],
    [() => communityApi.suggestion("a&b=c"), "/api/leaderboard?template=a%26b%3Dc"],
    [() => connectApi.apps("slack & co"), "/api/connect/apps?q=slack%20%26%20co"],
    [() => webApi.team.revoke("../members/x"), "/api/team/invitations/..%2Fmembers%2Fx"],
    [() => webApi.team.answer("i?d", "accept"), "/api/team/invitations/i%3Fd"],
    [() => webApi.team.remove("u/1"), "/api/team/members/u%2F1"],
    [() => webApi.team.setRole("u#1", "admin"), "/api/team/members/u%231"],
    [() => communityApi.like("app/1", true), "/api/apps/app%2F1/like"],
    [() => communityApi.removeCollection("c 1"), "/api/collections/c%201"],
    [() => communityApi.collect("c?", "a", true), "/api/collections/c%3F/apps"],
    [() => connectApi.remove("acc/../1"), "/api/connect/accounts/acc%2F..%2F1"],
    [() => accountApi.deleteApp("x/y"), "/api/apps/x%2Fy"],
    [() => accountApi.domain("x y"), "/api/apps/x%20y/domain"],
  ])("%#: escapes what comes from outside, and only that", async (call, path) => {
    answer = () => json({ apps: [], accounts: [], id: "c" });
    await call();
    expect(calls[0].url).toBe(`https://quillmoor.example${path}`);
  });

  it("sends no community request for a sort word that is not a plain word", async () => {
    await expect(communityApi.page("likes&skill=x")).rejects.toThrow();
    expect(calls).toEqual([]);
  });

  it.each([
    ["/site/templates/cover.png", "https://quillmoor.example/site/templates/cover.png"],
    ["templates/harbour", "https://quillmoor.example/templates/harbour"],
    ["https://cdn.example/x.png", "https://cdn.example/x.png"],
  ])("publicUrl(%s) is %s, without a request", (path, address) => {
    expect(webApi.publicUrl(path)).toBe(address);
    expect(calls).toEqual([]);
  });
});

describe("pages of the maker's site", () => {
  it.each<[string, string | null]>([
    ["/leaderboard?from=app", "https://quillmoor.example/leaderboard?from=app"],
    ["/@ada", "https://quillmoor.example/@ada"],
    ["/apps/harbour", "https://quillmoor.example/apps/harbour"],
    ["https://quillmoor.example/collections/c1", "https://quillmoor.example/collections/c1"],
    // Pasted after the site's address as text, these lead to another host.
    ["@evil.example/x", "https://quillmoor.example/@evil.example/x"],
    [":secret@evil.example/x", "https://quillmoor.example/:secret@evil.example/x"],
    ["//evil.example/x", "https://quillmoor.example/evil.example/x"],
    ["///evil.example/x", null],
    ["\\\\evil.example/x", null],
    ["https://evil.example/apps/x", null],
    ["javascript:alert(1)", null],
  ])("site(%s) opens %s", (path, address) => {
    const open = vi.fn();
    vi.stubGlobal("open", open);
    communityApi.site(path);
    expect(open.mock.calls).toEqual(address === null ? [] : [[address, "_blank"]]);
    expect(calls).toEqual([]);
  });
});

describe("templates", () => {
  it("asks without any header and keeps only records with an id", async () => {
    answer = () => json({ templates: [{ id: "web-one", kind: "web" }, { kind: "no id" }, null] });
    await expect(webApi.templates()).resolves.toEqual({ templates: [{ id: "web-one", kind: "web" }] });
    expect(calls[0].init.headers).toBeUndefined();
  });

  it.each([
    ["a refusal", () => json({ error: "down" }, { status: 503 })],
    ["no list", () => json({})],
    ["no JSON", () => new Response("<html>")],
  ])("is unavailable after %s", async (_, response) => {
    answer = response;
    await expect(webApi.templates()).rejects.toThrow("The template catalog is unavailable.");
  });
});

describe("appFeedback", () => {
  it("sends the given members in order, then the version, with the bearer when signed in", async () => {
    await webApi.appFeedback({ contact: "a@b.example", message: "Lovely", mayReply: false });
    session.token = null;
    await webApi.appFeedback({ message: "Again" });
    expect(calls[0].init.body).toBe(
      '{"message":"Lovely","mayReply":false,"contact":"a@b.example","appVersion":"0.21.4"}',
    );
    expect(calls[0].headers.get("authorization")).toBe("Bearer token-1");
    expect(calls[1].headers.get("authorization")).toBeNull();
    expect(calls[1].headers.get("content-type")).toBe("application/json");
  });

  it.each([
    [() => json({ error: "Too long." }, { status: 400 }), "Too long."],
    [() => new Response("oops", { status: 500 }), "Your feedback could not be sent. Try again in a moment."],
  ])("%#: a refusal fails with its text or the plain one", async (response, message) => {
    answer = response;
    await expect(webApi.appFeedback({ message: "x" })).rejects.toThrow(message);
  });
});
