// The hosted stand-in: the sign-in service as its client calls it, and the web API's rules.
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { after, before, describe, test } from "node:test";
import type { HostedFailures } from "../hosted/catalog-fixtures.ts";
import { startHosted, type RunningHosted } from "../hosted/index.ts";
import { signInWithCode as signInOnHosted } from "./hosted-session.ts";
import { teamPolicyPublicKey, verifyTeamPolicy } from "../lib/team-policy-key.ts";

let hosted: RunningHosted;
const log: string[] = [];
const failures: HostedFailures = {};

before(async () => {
  hosted = await startHosted({ log: (line) => log.push(line), failures });
});
after(() => hosted.close());

/** A request as the sign-in client sends it: JSON, with the publishable key. */
async function auth(method: string, path: string, body?: unknown, headers: Record<string, string> = {}) {
  const res = await fetch(`${hosted.url}/auth/v1${path}`, {
    method,
    redirect: "manual",
    headers: { apikey: hosted.publishableKey, "content-type": "application/json;charset=UTF-8", ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, headers: res.headers, body: text ? JSON.parse(text) : undefined };
}

async function api(method: string, path: string, token?: string, body?: unknown) {
  const res = await fetch(`${hosted.url}${path}`, {
    method,
    headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : undefined };
}

const pkce = () => {
  const verifier = randomBytes(32).toString("base64url");
  return { verifier, challenge: createHash("sha256").update(verifier).digest("base64url") };
};

const signInWithCode = (email: string) => signInOnHosted(hosted, log, email);

describe("sign-in service", () => {
  test("a one-time e-mail code signs in once; wrong codes run out", async () => {
    await auth("POST", "/otp", { email: "Ann@Example.com", create_user: true });
    const line = log.find((entry) => entry.includes("ann@example.com"))!;
    const code = line.match(/code (\d{6})/)![1];
    const wrong = code === "000000" ? "000001" : "000000";
    assert.equal(
      (await auth("POST", "/verify", { email: "ann@example.com", token: wrong, type: "email" })).status,
      403,
    );
    const session = (
      await auth("POST", "/verify", { email: "ann@example.com", token: ` ${code} `, type: "email" })
    ).body;
    assert.equal(session.user.email, "ann@example.com");
    assert.equal(session.token_type, "bearer");
    assert.ok(
      session.access_token &&
        session.refresh_token &&
        session.expires_in > 0 &&
        session.expires_at > Date.now() / 1000,
    );
    assert.equal(
      (await auth("POST", "/verify", { email: "ann@example.com", token: code, type: "email" })).status,
      403,
      "used once",
    );

    await auth("POST", "/otp", { email: "bob@example.com" });
    const bobCode = log
      .filter((entry) => entry.includes("bob@example.com"))
      .at(-1)!
      .match(/code (\d{6})/)![1];
    for (let i = 0; i < 5; i++)
      await auth("POST", "/verify", {
        email: "bob@example.com",
        token: bobCode === "111111" ? "222222" : "111111",
        type: "email",
      });
    const late = await auth("POST", "/verify", { email: "bob@example.com", token: bobCode, type: "email" });
    assert.equal(late.status, 403, "the code is dropped after too many wrong tries");
    assert.equal(late.headers.get("x-supabase-api-version"), "2024-01-01");
    assert.equal(late.body.code, "otp_expired");
  });

  test("provider sign-in with PKCE: redirect with a code, one exchange with the right verifier", async () => {
    const { verifier, challenge } = pkce();
    const redirectTo = "http://127.0.0.1:43123/auth/callback";
    const authorize = await auth(
      "GET",
      `/authorize?provider=github&redirect_to=${encodeURIComponent(redirectTo)}&code_challenge=${challenge}&code_challenge_method=s256&skip_http_redirect=true`,
    );
    assert.equal(authorize.status, 302);
    const location = new URL(authorize.headers.get("location")!);
    assert.equal(location.origin + location.pathname, redirectTo);
    const code = location.searchParams.get("code")!;

    const wrong = await auth("POST", "/token?grant_type=pkce", {
      auth_code: code,
      code_verifier: pkce().verifier,
    });
    assert.equal(wrong.status, 400);
    const again = await auth("POST", "/token?grant_type=pkce", { auth_code: code, code_verifier: verifier });
    assert.equal(again.status, 400, "a code is spent by its first exchange, even a failed one");

    const fresh = new URL(
      (
        await auth(
          "GET",
          `/authorize?provider=github&redirect_to=${encodeURIComponent(redirectTo)}&code_challenge=${challenge}&code_challenge_method=s256`,
        )
      ).headers.get("location")!,
    );
    const session = await auth("POST", "/token?grant_type=pkce", {
      auth_code: fresh.searchParams.get("code"),
      code_verifier: verifier,
    });
    assert.equal(session.status, 200);
    assert.equal(session.body.user.email, "github-user@quillmoor.example");
  });

  test("an e-mailed link signs in through the same code exchange", async () => {
    const { verifier, challenge } = pkce();
    const redirectTo = "http://127.0.0.1:43124/auth/callback";
    await auth("POST", `/otp?redirect_to=${encodeURIComponent(redirectTo)}`, {
      email: "cat@example.com",
      code_challenge: challenge,
      code_challenge_method: "s256",
    });
    const link = log
      .filter((line) => line.includes("cat@example.com"))
      .at(-1)!
      .match(/link (\S+)/)![1];
    const visit = await fetch(`${hosted.url}${link}`, { redirect: "manual" });
    assert.equal(visit.status, 303);
    const code = new URL(visit.headers.get("location")!).searchParams.get("code");
    const session = await auth("POST", "/token?grant_type=pkce", {
      auth_code: code,
      code_verifier: verifier,
    });
    assert.equal(session.body.user.email, "cat@example.com");
  });

  test("sign-ins return only to loopback or the app scheme", async () => {
    const cases: [string, number][] = [
      ["http://127.0.0.1:5000/auth/callback", 302],
      ["http://localhost:5000/auth/callback", 302],
      ["quillmoor://auth/callback", 302],
      ["https://evil.example/auth/callback", 400],
      ["http://127.0.0.1:80@evil.example/auth/callback", 400],
      ["http://127.0.0.1.evil.example/", 400],
      ["javascript:alert(1)", 400],
    ];
    for (const [redirectTo, status] of cases) {
      const answer = await auth(
        "GET",
        `/authorize?provider=google&redirect_to=${encodeURIComponent(redirectTo)}`,
      );
      assert.equal(answer.status, status, redirectTo);
    }
  });

  test("refresh rotates the refresh token; sign-out ends the session for the web API", async () => {
    const session = await signInWithCode("dan@example.com");
    assert.equal((await api("GET", "/api/profile", session.access_token)).status, 200);
    const refreshed = await auth("POST", "/token?grant_type=refresh_token", {
      refresh_token: session.refresh_token,
    });
    assert.equal(refreshed.status, 200);
    assert.notEqual(refreshed.body.refresh_token, session.refresh_token);
    assert.equal(
      (await auth("POST", "/token?grant_type=refresh_token", { refresh_token: session.refresh_token }))
        .status,
      400,
      "an old refresh token is spent",
    );
    assert.equal(
      (await auth("GET", "/user", undefined, { authorization: `Bearer ${refreshed.body.access_token}` })).body
        .email,
      "dan@example.com",
    );

    assert.equal(
      (
        await auth("POST", "/logout?scope=global", undefined, {
          authorization: `Bearer ${refreshed.body.access_token}`,
        })
      ).status,
      204,
    );
    assert.equal((await api("GET", "/api/profile", refreshed.body.access_token)).status, 401);
    assert.equal(
      (await auth("POST", "/token?grant_type=refresh_token", { refresh_token: refreshed.body.refresh_token }))
        .status,
      400,
    );
  });

  test("the publishable key is required, except on browser pages", async () => {
    const res = await fetch(`${hosted.url}/auth/v1/otp`, {
      method: "POST",
      body: JSON.stringify({ email: "x@example.com" }),
    });
    assert.equal(res.status, 401);
    const wrongKey = await auth(
      "POST",
      "/otp",
      { email: "x@example.com" },
      { apikey: "sb_publishable_wrong" },
    );
    assert.equal(wrongKey.status, 401);
    assert.equal(hosted.publishableKey.length, 46);
  });

  test("query strings stay out of the request log", () => {
    const requests = log.filter((line) => /^(GET|POST|PUT|PATCH|DELETE|OPTIONS) /.test(line));
    assert.ok(requests.some((line) => line.startsWith("GET /auth/v1/authorize")));
    assert.ok(requests.every((line) => !line.includes("?")));
  });
});

describe("web API", () => {
  let token: string;
  before(async () => {
    token = (await signInWithCode("eve@example.com")).access_token;
  });

  test("preflights name the headers the clients send", async () => {
    const res = await fetch(`${hosted.url}/auth/v1/token`, {
      method: "OPTIONS",
      headers: {
        origin: "quillmoor-app://localhost",
        "access-control-request-method": "POST",
        "access-control-request-headers": "apikey,content-type,x-client-info",
      },
    });
    assert.equal(res.status, 204);
    assert.equal(res.headers.get("access-control-allow-origin"), "quillmoor-app://localhost");
    for (const header of [
      "apikey",
      "authorization",
      "x-timezone",
      "x-quillmoor-source",
      "x-supabase-api-version",
    ]) {
      assert.match(res.headers.get("access-control-allow-headers") ?? "", new RegExp(header));
    }
  });

  test("the online template catalogue holds the configured cards", async () => {
    const withCards = await startHosted({
      templates: [{ id: "webxr-basic", name: "Web XR" }],
      log: () => undefined,
    });
    try {
      const answer = await (await fetch(`${withCards.url}/api/templates`)).json();
      assert.deepEqual(answer, { templates: [{ id: "webxr-basic", name: "Web XR" }] });
    } finally {
      await withCards.close();
    }
  });

  test("calls for the user need a valid bearer; public reads do not", async () => {
    assert.equal((await api("GET", "/api/profile")).status, 401);
    assert.equal(typeof (await api("GET", "/api/profile")).body.error, "string");
    assert.equal((await api("GET", "/api/profile", `${token}x`)).status, 401);
    assert.deepEqual((await api("GET", "/api/templates")).body, { templates: [] });
    assert.ok((await api("GET", "/api/community?sort=views")).body.apps.length > 0);
    assert.equal((await api("GET", "/api/community?sort=views")).body.me, null);
    assert.equal(
      (await api("POST", "/api/errors", undefined, { reports: [{ surface: "app", message: "x" }] })).status,
      204,
    );
    assert.equal((await api("POST", "/api/errors", undefined, { reports: Array(11).fill({}) })).status, 400);
  });

  test("run summaries and ratings: refused for good when invalid, kept when valid", async () => {
    assert.equal((await api("POST", "/api/telemetry", token, { engine: "pi" })).status, 400);
    assert.equal(
      (await api("POST", "/api/telemetry", token, { runId: "run-1", engine: "pi", appVersion: "0.21.4" }))
        .status,
      204,
    );
    assert.equal((await api("POST", "/api/feedback", token, { rating: "sideways" })).status, 422);
    assert.equal((await api("POST", "/api/feedback", token, { rating: "up", runId: "run-1" })).status, 204);
    assert.equal(hosted.inbox.telemetry.length, 1);
    assert.equal(hosted.inbox.feedback.length, 1);
  });

  test("profile, welcome answers, agent key and an experiment assignment", async () => {
    assert.equal(
      (await api("PUT", "/api/profile", token, { handle: "Eve_1", displayName: "Eve" })).status,
      204,
    );
    assert.deepEqual((await api("GET", "/api/profile", token)).body, { handle: "eve_1", displayName: "Eve" });
    await api("PUT", "/api/account/welcome", token, { building: "games" });
    assert.deepEqual((await api("GET", "/api/account/welcome", token)).body, {
      answers: { building: "games" },
    });
    const key = (await api("POST", "/api/agent/v1/key", token)).body.key;
    assert.equal((await api("POST", "/api/agent/v1/key", token)).body.key, key);
    hosted.failAgentKey({ status: 503, message: "The hosted agent is resting" });
    const failed = await api("POST", "/api/agent/v1/key", token);
    assert.equal(failed.status, 503);
    assert.match(JSON.stringify(failed.body), /The hosted agent is resting/);
    hosted.failAgentKey(null);
    assert.equal((await api("POST", "/api/agent/v1/key", token)).body.key, key);
    const assignment = (await api("GET", "/api/experiments/assignment?engine=pi&template=webxr", token)).body;
    assert.equal(assignment.experiment, "prompt-style");
    assert.ok(["control", "concise"].includes(assignment.arm));
  });

  test("a team: create, invite, accept, roles, signed spending rules", async () => {
    const other = (await signInWithCode("finn@example.com")).access_token;
    assert.deepEqual((await api("GET", "/api/team", token)).body, { invited: [] });
    await api("POST", "/api/team", token, { name: "Studio" });
    await api("POST", "/api/team/invitations", token, { email: "finn@example.com" });
    const invited = (await api("GET", "/api/team", other)).body.invited;
    assert.deepEqual(
      invited.map((entry: { teamName: string }) => entry.teamName),
      ["Studio"],
    );
    assert.equal(
      (await api("POST", `/api/team/invitations/${invited[0].id}`, other, { action: "accept" })).status,
      204,
    );
    const team = (await api("GET", "/api/team", other)).body.team;
    assert.equal(team.role, "member");
    assert.deepEqual((await api("GET", "/api/team/spending", other)).body, { policy: null }, "no rule yet");
    assert.equal(
      (await api("PUT", "/api/team/spending", other, { mode: "approved", vendors: [] })).status,
      403,
      "members do not manage",
    );
    assert.equal((await api("PUT", "/api/team/spending", token, { mode: "ask", vendors: [] })).status, 400);
    const spending = (
      await api("PUT", "/api/team/spending", token, {
        mode: "approved",
        vendors: [{ host: " API.example ", state: "approved" }],
      })
    ).body;
    assert.deepEqual(spending.policy, {
      mode: "approved",
      vendors: [{ host: "api.example", state: "approved" }],
      teamName: "Studio",
      canEdit: true,
    });
    assert.ok(verifyTeamPolicy(spending.signed, spending.sig, teamPolicyPublicKey), "signed with Ed25519");
    assert.ok(
      !verifyTeamPolicy(spending.signed.replace("approved", "open"), spending.sig, teamPolicyPublicKey),
    );
    const seen = (await api("GET", "/api/team/spending", other)).body;
    assert.equal(seen.policy.mode, "approved");
    assert.equal(seen.policy.canEdit, false);
  });

  test("a team's rules: members remove only themselves, the owner stays, nobody sets their own role", async () => {
    const owner = (await signInWithCode("olga@example.com")).access_token;
    const admin = (await signInWithCode("ada@example.com")).access_token;
    const member = (await signInWithCode("mo@example.com")).access_token;
    await api("POST", "/api/team", owner, { name: "Rules" });
    for (const [email, who] of [
      ["ada@example.com", admin],
      ["mo@example.com", member],
    ] as const) {
      await api("POST", "/api/team/invitations", owner, { email });
      const [invitation] = (await api("GET", "/api/team", who)).body.invited;
      await api("POST", `/api/team/invitations/${invitation.id}`, who, { action: "accept" });
    }
    const idOf = async (email: string) =>
      (await api("GET", "/api/team", owner)).body.team.members.find(
        (m: { email: string }) => m.email === email,
      ).userId as string;
    const [ownerId, adminId, memberId] = [
      await idOf("olga@example.com"),
      await idOf("ada@example.com"),
      await idOf("mo@example.com"),
    ];
    assert.equal((await api("POST", `/api/team/members/${adminId}`, owner, { role: "admin" })).status, 204);
    const refusals: [string, string, string, unknown, string][] = [
      ["DELETE", ownerId, admin, undefined, "an admin removes the owner"],
      ["DELETE", ownerId, owner, undefined, "the owner leaves"],
      ["DELETE", adminId, member, undefined, "a member removes another"],
      ["POST", ownerId, admin, { role: "member" }, "an admin demotes the owner"],
      ["POST", adminId, admin, { role: "member" }, "an admin changes their own role"],
      ["POST", ownerId, owner, { role: "admin" }, "the owner changes their own role"],
    ];
    for (const [method, target, who, body, label] of refusals)
      assert.equal((await api(method, `/api/team/members/${target}`, who, body)).status, 403, label);
    assert.equal(
      (await api("DELETE", `/api/team/members/${memberId}`, member)).status,
      204,
      "a member leaves",
    );
    const members = (await api("GET", "/api/team", owner)).body.team.members;
    assert.deepEqual(
      members.map((m: { email: string; role: string }) => [m.email, m.role]),
      [
        ["olga@example.com", "owner"],
        ["ada@example.com", "admin"],
      ],
    );
  });

  test("published apps: publish, rename, make private, domain, unpublish and delete", async () => {
    const published = (
      await api("POST", "/api/apps", token, {
        title: "Orbit Demo",
        projectId: "orbit",
        visibility: "public",
        bytes: 2048,
      })
    ).body;
    let apps = (await api("GET", "/api/apps", token)).body.apps;
    assert.equal(apps.length, 1);
    assert.equal(apps[0].id, published.id);
    assert.equal(apps[0].status, "live");
    assert.equal(
      (await api("PATCH", `/api/apps/${published.id}`, token, { slug: "orbit-garden" })).status,
      409,
      "taken by another app",
    );
    assert.equal((await api("PATCH", `/api/apps/${published.id}`, token, { slug: "Bad Name" })).status, 400);
    assert.deepEqual(
      (await api("PATCH", `/api/apps/${published.id}`, token, { slug: "orbit-demo-2" })).body,
      {},
    );
    assert.match(
      (await api("PATCH", `/api/apps/${published.id}`, token, { visibility: "private" })).body.key,
      /^[0-9a-f]{16}$/,
    );

    assert.equal(
      (await api("PUT", `/api/apps/${published.id}/domain`, token, { domain: "vr.example.com" })).body.state,
      "waiting",
    );
    await api("GET", `/api/apps/${published.id}/domain`, token);
    assert.equal((await api("GET", `/api/apps/${published.id}/domain`, token)).body.state, "active");

    await api("PATCH", `/api/apps/${published.id}`, token, { status: "unpublished" });
    apps = (await api("GET", "/api/apps", token)).body.apps;
    assert.equal(apps[0].status, "unpublished");
    assert.equal(apps[0].customDomain, "vr.example.com");
    const stranger = (await signInWithCode("gus@example.com")).access_token;
    assert.equal((await api("DELETE", `/api/apps/${published.id}`, stranger)).status, 404, "only the owner");
    assert.equal((await api("DELETE", `/api/apps/${published.id}`, token)).status, 204);
  });

  test("community: likes, follows and collections of the signed-in user", async () => {
    const page = (await api("GET", "/api/community?sort=likes", token)).body;
    const appId = page.apps[0].id;
    await api("POST", `/api/apps/${appId}/like`, token, { on: true });
    await api("POST", "/api/follows", token, { handle: "quillmoor", on: true });
    const { id } = (await api("POST", "/api/collections", token, { name: "Favourites" })).body;
    await api("POST", `/api/collections/${id}/apps`, token, { appId, on: true });
    const me = (await api("GET", "/api/community?sort=following", token)).body;
    assert.deepEqual(me.me.liked, [appId]);
    assert.deepEqual(me.me.following, ["quillmoor"]);
    assert.deepEqual(me.me.collections, [
      { id, name: "Favourites", url: `/collections/${id}`, apps: [appId] },
    ]);
    assert.ok(me.apps.length > 0);
    assert.equal((await api("GET", "/api/community?sort=random", token)).status, 400);
    const { suggestion } = (await api("GET", "/api/leaderboard?template=webxr-basic")).body;
    assert.equal(suggestion.scope, "template");
    assert.equal(typeof suggestion.model, "string");
  });

  test("connected services: link through the service page, list, remove", async () => {
    const { url } = (await api("POST", "/api/connect/link", token, { app: "slack" })).body;
    assert.equal((await fetch(url)).status, 200);
    assert.equal((await fetch(url)).status, 404, "a link page works once");
    const accounts = (await api("GET", "/api/connect/accounts", token)).body.accounts;
    assert.deepEqual(
      accounts.map((account: { app: string; healthy: boolean }) => [account.app, account.healthy]),
      [["slack", true]],
    );
    assert.equal((await api("DELETE", `/api/connect/accounts/${accounts[0].id}`, token)).status, 204);
    assert.deepEqual(
      (await api("GET", "/api/connect/apps?q=NOT", token)).body.apps.map((app: { slug: string }) => app.slug),
      ["notion"],
    );
  });

  test("connected services: two accounts of one service, inline icons, one without, unhealthy on request", async () => {
    for (let i = 0; i < 2; i++) {
      const { url } = (await api("POST", "/api/connect/link", token, { app: "github" })).body;
      assert.equal((await fetch(url)).status, 200);
    }
    const read = async () => (await api("GET", "/api/connect/accounts", token)).body.accounts;
    const accounts = await read();
    assert.deepEqual(
      accounts.map((account: { name: string }) => account.name),
      ["workspace 1", "workspace 2"],
    );
    assert.match(accounts[0].icon, /^data:image\/svg\+xml,/);
    failures.unhealthyApps = ["github"];
    assert.deepEqual(
      (await read()).map((account: { healthy: boolean }) => account.healthy),
      [false, false],
    );
    failures.unhealthyApps = [];
    const apps = (await api("GET", "/api/connect/apps?q=", token)).body.apps;
    assert.deepEqual(
      apps
        .filter((app: { icon?: string }) => app.icon === undefined)
        .map((app: { slug: string }) => app.slug),
      ["google-sheets"],
    );
    for (const account of accounts) await api("DELETE", `/api/connect/accounts/${account.id}`, token);
  });
});
