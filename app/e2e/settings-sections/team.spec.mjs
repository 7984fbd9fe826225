// The Team section for a team of three against the hosted stand-in: the owner invites, a user with
// two invitations joins one and declines the other, the owner promotes an admin, and the admin
// removes a member; questions declined send nothing.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { eventually, openDesktopApp, screenshot, shellCalls, useHostedWorld } from "../support/index.mjs";
import { asUser, signedInAll } from "./hostedTeam.mjs";

const timeout = 240_000;
const world = useHostedWorld();

async function openTeam(user, dialogAnswers = []) {
  const app = await openDesktopApp(world.server.origin, {
    hostedOrigin: world.hosted.url,
    shell: { sidecar: world.agent.sidecar, secrets: user.secrets, dialogAnswers },
    path: "/settings?section=team",
    viewport: { width: 1280, height: 900 },
  });
  const section = app.page
    .locator("section")
    .filter({ has: app.page.getByRole("heading", { name: /^Team/ }) });
  const line = (text) => section.locator("li").filter({ hasText: text });
  return { ...app, section, line };
}

const questions = async (page) =>
  (await shellCalls(page))
    .filter((call) => call.cmd === "plugin:dialog|message")
    .map((call) => call.args.message);
const removals = () => world.hosted.requests.filter((request) => request.method === "DELETE").length;

describe("the Team section", () => {
  it("takes a team of three from invitations to an admin removing a member", { timeout }, async () => {
    const [olive, ada, max, other] = await signedInAll(world, [
      "olive@harbour.example",
      "ada@harbour.example",
      "max@harbour.example",
      "owner@othercrew.example",
    ]);
    const call = (user, method, path, body) => asUser(world.hosted, user.session, method, path, body);
    await call(olive, "POST", "/api/team", { name: "Harbour Studio" });
    await call(other, "POST", "/api/team", { name: "Other Crew" });
    await call(other, "POST", "/api/team/invitations", { email: max.email });

    // The owner: no role choice and no button on their own line; blanks are not sent.
    const asOlive = await openTeam(olive);
    await asOlive.section.getByRole("heading", { name: "Team · Harbour Studio" }).waitFor();
    const own = asOlive.line("olive@harbour.example (you)");
    await own.waitFor();
    assert.equal((await own.getByRole("button").count()) + (await own.getByRole("combobox").count()), 0);
    const invite = asOlive.section.getByLabel("Email to invite");
    const inviteButton = asOlive.section.getByRole("button", { name: "Invite" });
    await invite.fill("   ");
    assert.ok(await inviteButton.isDisabled());
    await invite.fill("  ada@harbour.example ");
    await invite.press("Enter");
    await asOlive.line("ada@harbour.example").getByText("invited, not joined yet").waitFor();
    assert.equal(await invite.inputValue(), "");
    await invite.fill("max@harbour.example");
    await inviteButton.click();
    await asOlive.line("max@harbour.example").getByRole("button", { name: "Withdraw" }).waitFor();
    await asOlive.close();

    // Two invitations and no team: two boxes, no list; decline one, join the other.
    const asMax = await openTeam(max, ["Cancel"]);
    const box = (team) =>
      asMax.section
        .locator("div")
        .filter({ hasText: `You are invited to join ${team}.` })
        .last();
    await box("Harbour Studio").waitFor();
    await box("Other Crew").waitFor();
    assert.equal(await asMax.section.locator("li").count(), 0);
    await box("Other Crew").getByRole("button", { name: "Decline" }).click();
    await box("Other Crew").waitFor({ state: "detached" });
    await box("Harbour Studio").getByRole("button", { name: "Join" }).click();
    await asMax.section.getByRole("heading", { name: "Team · Harbour Studio" }).waitFor();
    const maxLine = asMax.line("max@harbour.example (you)");
    await maxLine.getByText("member", { exact: true }).waitFor();
    assert.equal(await asMax.line("olive@harbour.example").getByRole("button").count(), 0);
    assert.equal(await asMax.section.getByLabel("Email to invite").count(), 0);
    assert.deepEqual((await call(other, "GET", "/api/team")).team.invitations, []);

    // Leaving asks first; a declined question sends nothing.
    const before = removals();
    await maxLine.getByRole("button", { name: "Leave" }).click();
    await eventually(async () => (await questions(asMax.page)).length === 1, "the leave question");
    assert.match((await questions(asMax.page))[0], /^Leave this team\? /);
    assert.equal(removals(), before);
    await screenshot(asMax.page, "settings-team-member");
    await asMax.close();

    // The owner promotes Ada once she has joined.
    const { invited } = await call(ada, "GET", "/api/team");
    await call(ada, "POST", `/api/team/invitations/${invited[0].id}`, { action: "accept" });
    const again = await openTeam(olive);
    await again.section.getByLabel("Role of ada@harbour.example").selectOption("admin");
    await eventually(
      async () =>
        (await call(olive, "GET", "/api/team")).team.members.find((m) => m.email === ada.email).role ===
        "admin",
      "Ada is an admin",
    );
    await again.close();

    // The admin: the owner's line untouchable, her own to leave, a member's to change or remove.
    const asAda = await openTeam(ada, ["Cancel", "Ok"]);
    const oliveLine = asAda.line("olive@harbour.example");
    await oliveLine.getByText("owner", { exact: true }).waitFor();
    assert.equal(
      (await oliveLine.getByRole("button").count()) + (await oliveLine.getByRole("combobox").count()),
      0,
    );
    await asAda.line("ada@harbour.example (you)").getByRole("button", { name: "Leave" }).waitFor();
    assert.equal(await asAda.line("ada@harbour.example (you)").getByRole("combobox").count(), 0);
    const remove = asAda.line("max@harbour.example").getByRole("button", { name: "Remove" });
    await asAda.section.getByLabel("Role of max@harbour.example").waitFor();
    await remove.click();
    await eventually(async () => (await questions(asAda.page)).length === 1, "the first question");
    assert.equal(removals(), before);
    await remove.click();
    await asAda.line("max@harbour.example").waitFor({ state: "detached" });
    assert.deepEqual(await questions(asAda.page), [
      "Remove max@harbour.example from the team?",
      "Remove max@harbour.example from the team?",
    ]);
    await screenshot(asAda.page, "settings-team-admin");
    assert.deepEqual(
      (await call(olive, "GET", "/api/team")).team.members.map((member) => [member.email, member.role]),
      [
        ["olive@harbour.example", "owner"],
        ["ada@harbour.example", "admin"],
      ],
    );
    await asAda.close();
  });
});
