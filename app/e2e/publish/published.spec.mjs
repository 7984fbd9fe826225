// The settings' published apps and the public profile end to end: apps published through the
// stand-in agent, managed in the page built against the hosted stand-in.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { eventually, openDesktopApp, screenshot, useHostedWorld } from "../support/index.mjs";

const timeout = 120_000;

const world = useHostedWorld();

async function published(session, name, visibility = "public") {
  const project = await world.agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name, template: "react-xr-developer" }),
  });
  return world.agent.call(`/projects/${project.id}/publish`, {
    method: "POST",
    body: JSON.stringify({
      accessToken: session.access_token,
      title: name,
      description: "",
      visibility,
      forkable: true,
      includeBuild: false,
    }),
  });
}

async function webApi(session, method, path, body) {
  const response = await fetch(`${world.hosted.url}${path}`, {
    method,
    headers: { authorization: `Bearer ${session.access_token}`, "content-type": "application/json" },
    body: body && JSON.stringify(body),
  });
  assert.ok(response.ok, `${method} ${path}: ${response.status}`);
  const text = await response.text();
  return text ? JSON.parse(text) : undefined;
}

async function openSettings(session, section, prepare) {
  return openDesktopApp(world.server.origin, {
    hostedOrigin: world.hosted.url,
    shell: { sidecar: world.agent.sidecar, secrets: { "supabase.session": JSON.stringify(session) } },
    path: `/settings?section=${section}`,
    viewport: { width: 1280, height: 900 },
    prepare,
  });
}

const card = (page, title) => page.locator("article").filter({ has: page.getByText(title, { exact: true }) });

async function manage(page, title) {
  const summary = card(page, title).getByRole("button", { name: "Manage" });
  if ((await summary.getAttribute("aria-expanded")) !== "true") await summary.click();
  return card(page, title);
}

describe("published apps", () => {
  it(
    "totals the apps; a private link shows once; new key; rename; unpublish, publish again, remove",
    { timeout },
    async () => {
      const { session: session } = await world.signedIn("owner@quillmoor.example");
      await published(session, "Harbor");
      await published(session, "Beacon");
      const { page, close } = await openSettings(session, "apps");
      await card(page, "Harbor").waitFor();
      await card(page, "Beacon").waitFor();
      const totals = await page.locator("dl").textContent();
      assert.match(totals, /Apps\s*2/);
      assert.match(totals, /Views\s*0/);
      assert.match(totals, /Visits this month\s*0/);

      let harbor = await manage(page, "Harbor");
      await harbor.getByRole("button", { name: "Make private" }).click();
      const privateLink = harbor.getByText(/^Private link: /);
      await privateLink.waitFor();
      const firstKey = new URL(
        /https?:\S+?(?=\. It is)/.exec(await privateLink.textContent())[0],
      ).searchParams.get("k");
      await harbor.getByRole("button", { name: "New key" }).click();
      await eventually(async () => !(await privateLink.textContent()).includes(firstKey), "a new key");
      await screenshot(page, "published-private-link");
      await harbor.getByRole("button", { name: "Make public" }).click();
      await privateLink.waitFor({ state: "detached" });

      // Rename: the same name and a cancelled prompt send nothing; " MyApp " is sent as "myapp".
      const answers = ["harbor", null, " MyApp "];
      page.on("dialog", (dialog) => {
        if (dialog.type() !== "prompt") return;
        const answer = answers.shift();
        void (answer === null ? dialog.dismiss() : dialog.accept(answer));
      });
      const patches = () =>
        world.hosted.requests.filter(
          (request) => request.method === "PATCH" && request.path.startsWith("/api/apps/"),
        );
      const before = patches().length;
      for (let i = 0; i < 2; i++) await harbor.getByRole("button", { name: "Rename" }).click();
      assert.equal(patches().length, before);
      await harbor.getByRole("button", { name: "Rename" }).click();
      await harbor.getByText(/\/myapp$/).waitFor();

      await harbor.getByRole("button", { name: "Unpublish" }).click();
      await harbor.getByText("Unpublished", { exact: true }).waitFor();
      await harbor.getByRole("button", { name: "Publish again" }).click();
      await harbor.getByText("Live", { exact: true }).waitFor();
      harbor = await manage(page, "Harbor");
      await harbor.getByRole("button", { name: "Unpublish" }).click();
      await harbor.getByRole("button", { name: "Remove" }).click();
      await card(page, "Harbor").waitFor({ state: "detached" });
      assert.match(await page.locator("dl").textContent(), /Apps\s*1/);
      await close();
    },
  );

  it(
    "follows a domain from waiting to working, and falls back to the letter for a failing picture",
    { timeout },
    async () => {
      const { session: session } = await world.signedIn("domains@quillmoor.example");
      await published(session, "Lighthouse");
      const { apps } = await webApi(session, "GET", "/api/apps");
      await webApi(session, "PATCH", `/api/apps/${apps[0].id}`, {
        picture: `${world.hosted.url}/no-such-picture.png`,
      });
      // Fake timers, so that the 15-second domain check comes at once.
      const { page, close } = await openSettings(session, "apps", (context) => context.clock.install());
      const lighthouse = await manage(page, "Lighthouse");
      await lighthouse.locator("span", { hasText: /^L$/ }).first().waitFor();

      await lighthouse.getByRole("button", { name: "Use your own domain" }).click();
      await lighthouse.getByLabel("Your domain").fill("  vr.lighthouse.example  ");
      await lighthouse.getByRole("button", { name: "Use this domain" }).click();
      await lighthouse.getByText("waiting for DNS").waitFor();
      await lighthouse.getByText("vr.lighthouse.example", { exact: true }).waitFor();
      await lighthouse.getByText("CNAME", { exact: true }).waitFor();
      await screenshot(page, "published-domain-waiting");
      for (let i = 0; i < 4 && (await lighthouse.getByText("working", { exact: true }).count()) === 0; i++) {
        await page.clock.fastForward(15_000);
        await page.waitForTimeout(300);
      }
      await lighthouse.getByText("working", { exact: true }).waitFor();
      await lighthouse.getByRole("button", { name: "Remove domain" }).waitFor();
      await close();
    },
  );
});

describe("the public profile", () => {
  it("chooses a handle, and refuses one another user has", { timeout }, async () => {
    const { session: first } = await world.signedIn("first@quillmoor.example");
    await webApi(first, "PUT", "/api/profile", { handle: "lumen", displayName: "Lumen" });
    const { session: second } = await world.signedIn("second@quillmoor.example");
    const { page, close } = await openSettings(second, "account");
    const handle = page.getByLabel("Handle");
    await handle.waitFor();
    await page.getByText(/^Optional: with a handle/).waitFor();
    const choose = page.getByRole("button", { name: "Choose" });
    assert.ok(await choose.isDisabled());
    await handle.fill("lumen");
    await choose.click();
    await page.getByText("That handle is taken.").waitFor();
    await handle.fill("lantern_2");
    await choose.click();
    await page.getByText(/^Your public apps are listed on your page, \/@lantern_2/).waitFor();
    await page.getByRole("button", { name: "Save" }).waitFor();
    await screenshot(page, "profile-form");
    await close();
  });
});
