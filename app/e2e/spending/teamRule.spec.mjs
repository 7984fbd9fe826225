// The team's spending rule against the hosted stand-in: an admin edits it from Agent spending while a
// member only reads it, and a run started while the web API is down carries the rule kept from the
// last answer.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { describe, it } from "node:test";
import { eventually, openDesktopApp, screenshot, useHostedWorld } from "../support/index.mjs";
import { asUser, teamOf } from "../settings-sections/hostedTeam.mjs";
import { viewport } from "./settingsPage.mjs";

const timeout = 180_000;
const world = useHostedWorld();

const storedRule = async (session) => {
  const { policy } = await asUser(world.hosted, session, "GET", "/api/team/spending");
  return { mode: policy.mode, vendors: policy.vendors };
};

async function openSpending(secrets) {
  const app = await openDesktopApp(world.server.origin, {
    hostedOrigin: world.hosted.url,
    shell: { sidecar: world.agent.sidecar, secrets },
    path: "/settings?section=spending",
    viewport,
  });
  const heading = app.page.getByRole("heading", { name: /^Your team's rule/ });
  await heading.waitFor();
  // The innermost block holding the heading is the panel.
  const panel = app.page.locator("div").filter({ has: heading }).last();
  return { ...app, heading, panel };
}

describe("the team's spending rule", () => {
  it("is edited by an admin from Agent spending and only read by a member", { timeout }, async () => {
    const [owner, admin, member] = await teamOf(
      world,
      "Harbour Studio",
      [
        { email: "owner@harbour.example", role: "owner" },
        { email: "admin@harbour.example", role: "admin" },
        { email: "member@harbour.example", role: "member" },
      ],
      { mode: "open", vendors: [{ host: "api.weather.example", state: "approved" }] },
    );

    const { page, panel, heading, close } = await openSpending(admin.secrets);
    assert.equal(await heading.textContent(), "Your team's rule (Harbour Studio)");
    await panel.getByText(/^Members decide for themselves/).waitFor();
    assert.equal(await panel.getByText("The team's owner and admins set this.", { exact: false }).count(), 0);

    await panel.getByRole("radio", { name: "Only services approved here" }).click();
    await eventually(
      () => panel.getByRole("radio", { name: "Only services approved here" }).isChecked(),
      "the mode follows the saved rule",
    );
    await panel.getByText(/^Agents of this team pay only the services approved here\./).waitFor();
    assert.deepEqual(await storedRule(owner.session), {
      mode: "approved",
      vendors: [{ host: "api.weather.example", state: "approved" }],
    });

    // The host is trimmed and lower-cased; Enter approves; a change moves the host to the end.
    const host = panel.getByLabel("Host");
    await host.fill("  API.News.Example ");
    await host.press("Enter");
    const row = (name) => panel.locator("li").filter({ hasText: name });
    await row("api.news.example").waitFor();
    assert.equal(await host.inputValue(), "");
    await row("api.weather.example").getByRole("button", { name: "Block" }).click();
    await row("api.weather.example").getByRole("button", { name: "Approve" }).waitFor();
    assert.deepEqual((await storedRule(owner.session)).vendors, [
      { host: "api.news.example", state: "approved" },
      { host: "api.weather.example", state: "blocked" },
    ]);
    await host.fill("api.tracker.example");
    await panel.getByRole("button", { name: "Block for the team" }).click();
    await row("api.tracker.example").getByRole("button", { name: "Approve" }).waitFor();
    await row("api.news.example").getByRole("button", { name: "Remove" }).click();
    await row("api.news.example").waitFor({ state: "detached" });
    await screenshot(page, "team-rule-admin");
    assert.deepEqual(await storedRule(owner.session), {
      mode: "approved",
      vendors: [
        { host: "api.weather.example", state: "blocked" },
        { host: "api.tracker.example", state: "blocked" },
      ],
    });
    await close();

    const asMember = await openSpending(member.secrets);
    await asMember.panel.getByText("The team's owner and admins set this.", { exact: false }).waitFor();
    await asMember.panel.locator("li").filter({ hasText: "api.tracker.example" }).waitFor();
    for (const control of [
      asMember.panel.getByRole("radio"),
      asMember.panel.getByRole("button"),
      asMember.panel.getByLabel("Host"),
    ])
      assert.equal(await control.count(), 0);
    await asMember.close();
  });

  it("reaches a run from the kept copy while the web API is down", { timeout }, async () => {
    const [, member] = await teamOf(
      world,
      "Pier Works",
      [
        { email: "owner@pier.example", role: "owner" },
        { email: "member@pier.example", role: "member" },
      ],
      { mode: "approved", vendors: [{ host: "api.news.example", state: "approved" }] },
    );
    /** Starts one `[buy]` run from a new project's page; the run's body and the vault as left after it. */
    const buyOnce = async (secrets) => {
      const { id } = await world.agent.call("/projects", {
        method: "POST",
        body: JSON.stringify({ name: "Pier Buys", template: "react-xr-developer" }),
      });
      const app = await openDesktopApp(world.server.origin, {
        hostedOrigin: world.hosted.url,
        shell: { sidecar: world.agent.sidecar, secrets },
        path: `/projects/${id}`,
        viewport,
      });
      const before = world.agent.runBodies.length;
      try {
        const composer = app.page.getByPlaceholder("What should we build?");
        await composer.fill("[buy] Find today's news.");
        await composer.press("Enter");
        await eventually(
          () => world.agent.runBodies.slice(before).some((entry) => entry.body.projectId === id),
          "the run started",
        );
        const kept = await app.page.evaluate(() =>
          window.__QUILLMOOR__.invoke("secret_get", { name: "spending.team" }),
        );
        const { body } = world.agent.runBodies.slice(before).find((entry) => entry.body.projectId === id);
        return { team: body.spending?.team, kept };
      } finally {
        await app.close();
      }
    };

    const secrets = {
      ...member.secrets,
      "spending.settings": JSON.stringify({ enabled: true }),
      "spending.wallet.key": `0x${randomBytes(32).toString("hex")}`,
    };
    const online = await buyOnce(secrets);
    assert.ok(online.team, "the run carries the team's rule");
    assert.deepEqual(JSON.parse(online.team.signed).vendors, [
      { host: "api.news.example", state: "approved" },
    ]);
    assert.deepEqual(JSON.parse(online.kept), online.team);

    world.hosted.scriptAnswer("GET /api/team/spending", { status: 503, message: "Down for maintenance." });
    try {
      // A fresh answer would be signed anew with its own time, so equal texts mean the kept copy.
      const offline = await buyOnce({ ...secrets, "spending.team": online.kept });
      assert.deepEqual(offline.team, online.team);
      assert.equal(offline.kept, online.kept);
    } finally {
      world.hosted.scriptAnswer("GET /api/team/spending", null);
    }
  });
});
