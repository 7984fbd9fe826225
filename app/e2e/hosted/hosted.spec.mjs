// Deep links and the hosted session in the desktop page: skill links from the start-up query and
// from events, and the home screen's team request with and without a stored session.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import {
  eventually,
  hostedSession,
  openApp,
  startHostedPageServer,
  startPageServer,
  startStandinAgent,
  startStandinHosted,
} from "../support/index.mjs";

const timeout = 60_000;
const skill = "tabletop-ar-placement";

describe("deep links in the desktop application", () => {
  let server;
  let agent;

  before(async () => {
    server = await startPageServer();
    agent = await startStandinAgent({ pageOrigin: server.origin });
  });
  after(async () => {
    await agent?.close();
    await server?.close();
  });

  it("opens the skills screen for a skill link the application was started with", { timeout }, async () => {
    const app = await openApp(server.origin, {
      shell: { sidecar: agent.sidecar, deepLinks: [`quillmoor://skills/${skill}/`] },
    });
    try {
      await app.page.waitForURL(
        (url) => url.pathname === "/skills" && url.searchParams.get("skill") === skill,
      );
      assert.deepEqual(app.pageErrors, []);
    } finally {
      await app.close();
    }
  });

  it(
    "ignores links of no known form, then opens a skill link that arrives as an event",
    { timeout },
    async () => {
      const app = await openApp(server.origin, { shell: { sidecar: agent.sidecar } });
      try {
        const { page } = app;
        await page.getByText("Starting the agent…").waitFor({ state: "detached" });
        const before = await page.evaluate(() => window.history.length);
        await page.evaluate(() =>
          window.__fakeShell.deepLink([
            "quillmoor://skills/Tabletop-ar-placement",
            "quillmoor://skills/tabletop-ar-placement?x=1",
            "quillmoor://skills/no-such-skill",
            "quillmoor://fork/ab12cd3",
            "quillmoor://auth/callback?code=",
            "not a link",
          ]),
        );
        await page.evaluate((link) => window.__fakeShell.deepLink([link]), `quillmoor://skills/${skill}`);
        await page.waitForURL((url) => url.pathname === "/skills" && url.searchParams.get("skill") === skill);
        assert.equal(await page.evaluate(() => window.history.length), before + 1);
        assert.deepEqual(app.pageErrors, []);
      } finally {
        await app.close();
      }
    },
  );
});

describe("the hosted session on the home screen", () => {
  let server;
  let agent;
  let hosted;
  const mail = [];

  before(async () => {
    server = await startHostedPageServer();
    agent = await startStandinAgent({ pageOrigin: server.origin });
    hosted = await startStandinHosted({ log: (line) => mail.push(line) });
  });
  after(async () => {
    await hosted?.close();
    await agent?.close();
    await server?.close();
  });

  const teamRequests = () =>
    hosted.requests.filter((request) => request.method === "GET" && request.path === "/api/team");

  it("sends the stored session's bearer with the team request", { timeout }, async () => {
    const session = await hostedSession(hosted, mail, "member@quillmoor.example");
    const app = await openApp(server.origin, {
      hostedOrigin: hosted.url,
      shell: { sidecar: agent.sidecar, secrets: { "supabase.session": JSON.stringify(session) } },
    });
    try {
      await eventually(() => teamRequests().length > 0, "the team request");
      assert.equal(teamRequests()[0].headers.authorization, `Bearer ${session.access_token}`);
      assert.equal(teamRequests()[0].headers["x-quillmoor-source"], "app");
      assert.deepEqual(app.pageErrors, []);
    } finally {
      await app.close();
    }
  });

  it("sends no bearer and asks for no team when nobody is signed in", { timeout }, async () => {
    const seen = hosted.requests.length;
    const app = await openApp(server.origin, { hostedOrigin: hosted.url, shell: { sidecar: agent.sidecar } });
    try {
      await app.page.getByText("Starting the agent…").waitFor({ state: "detached" });
      await app.page.getByText("0.21.4", { exact: true }).waitFor();
      const sent = hosted.requests.slice(seen);
      assert.deepEqual(
        sent.filter((request) => request.headers.authorization || request.path === "/api/team"),
        [],
      );
      assert.deepEqual(app.pageErrors, []);
    } finally {
      await app.close();
    }
  });
});
