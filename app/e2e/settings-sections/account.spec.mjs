// The Quillmoor account section's sign-ins against the hosted stand-in: a GitHub sign-in cancelled
// leaves no error, and an e-mail sign-in finishes both by the code and by the link in the e-mail.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { mailedCode, openDesktopApp, screenshot, shellCalls, useHostedWorld } from "../support/index.mjs";

const timeout = 120_000;
const world = useHostedWorld();

async function openAccount() {
  const app = await openDesktopApp(world.server.origin, {
    hostedOrigin: world.hosted.url,
    shell: { sidecar: world.agent.sidecar, secrets: {} },
    path: "/settings?section=account",
    viewport: { width: 1280, height: 900 },
  });
  const section = app.page
    .locator("section")
    .filter({ has: app.page.getByRole("heading", { name: "Quillmoor account" }) });
  return { ...app, section };
}

/** Sends the sign-in e-mail from the section and waits for the page to say so. */
async function emailSent(section, email) {
  await section.getByPlaceholder("you@example.com").fill(`  ${email} `);
  await section.getByRole("button", { name: "Email me a sign-in link" }).click();
  await section.getByText(`We sent an email to ${email}.`, { exact: false }).waitFor();
}

const signedInAs = (section, email) =>
  Promise.all([
    section.getByText(email).waitFor(),
    section.getByRole("button", { name: "Sign out" }).waitFor(),
  ]);

describe("the Quillmoor account's sign-ins", () => {
  it("cancels a GitHub sign-in without an error", { timeout }, async () => {
    const { page, section, close } = await openAccount();
    await section.getByRole("button", { name: "Continue with GitHub" }).click();
    await section
      .getByText("Finish signing in in the browser window that just opened.", { exact: false })
      .waitFor();
    const opened = (await shellCalls(page)).filter((call) => call.cmd.startsWith("plugin:opener"));
    assert.equal(opened.length, 1);
    await section.getByRole("button", { name: "Cancel" }).click();
    // The buttons come back as the sign-in ends, with the poll's answer to the cancel: the answer
    // that could have brought an error, drawn in the same pass.
    await section.getByRole("button", { name: "Continue with GitHub" }).waitFor();
    assert.equal(await section.locator(".text-red-400").count(), 0);
    assert.ok(await section.getByRole("button", { name: "Continue with Google" }).isEnabled());
    await close();
  });

  it("signs in with the code from the e-mail", { timeout }, async () => {
    const email = "coder@quillmoor.example";
    const { page, section, close } = await openAccount();
    await emailSent(section, email);
    await section.getByPlaceholder("code").fill(mailedCode(world.mail, email));
    await section.getByRole("button", { name: "Verify" }).click();
    await signedInAs(section, email);
    await screenshot(page, "settings-account-signed-in");
    await close();
  });

  it("signs in by the link in the e-mail opened on this computer", { timeout }, async () => {
    const email = "linker@quillmoor.example";
    const { section, close } = await openAccount();
    await emailSent(section, email);
    const line = world.mail.filter((entry) => entry.includes(email)).at(-1);
    const link = / link (\S+)/.exec(line)[1];
    // The browser follows the link to the agent's loopback address, which hands the page the code.
    const answer = await fetch(`${world.hosted.url}${link}`);
    assert.ok(answer.ok, `the link's last stop answered ${answer.status}`);
    await signedInAs(section, email);
    await close();
  });
});
