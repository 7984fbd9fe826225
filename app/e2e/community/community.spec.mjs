// The community screen and forking end to end: the page built against the hosted stand-in, the fake
// shell and the stand-in agent, which forks from the hosted stand-in's bundles.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, it } from "node:test";
import { eventually, openDesktopApp, screenshot, shellCalls, useHostedWorld } from "../support/index.mjs";

const timeout = 120_000;
const orbit = "k3v9x2qa"; // seeded: an address, a cover and a bundle
const splat = "m7p2c8wd"; // seeded: no likes yet
const handMenu = "z4n6b1te"; // seeded: no files sent, so no address
const skill = "xr-session-setup";

const publishing = {};
const world = useHostedWorld({ publishing });

async function openCommunity({ email, path = "/community", ...shell } = {}) {
  const { secrets } = email ? await world.signedIn(email) : { secrets: {} };
  return openDesktopApp(world.server.origin, {
    hostedOrigin: world.hosted.url,
    shell: { sidecar: world.agent.sidecar, secrets, ...shell },
    path,
    viewport: { width: 1280, height: 900 },
  });
}

const card = (page, title) => page.getByRole("listitem").filter({ hasText: title });
const likeButton = (page, title) => card(page, title).locator("button[aria-pressed]");

describe("the community screen", () => {
  it(
    "signed out offers no following sort, disables like and save, and hides follow",
    { timeout },
    async () => {
      const { page, close } = await openCommunity();
      await card(page, "Orbit Garden").waitFor();
      const sorts = await page.locator("header button[aria-pressed]").allTextContents();
      assert.deepEqual(sorts, ["Most viewed", "Most liked", "Newest"]);
      await page
        .getByText("Sign in to your Quillmoor account under Settings to like, follow and collect.")
        .waitFor();
      // Most viewed first, the default sort.
      const views = (await page.getByRole("listitem").locator("span.ml-auto").allTextContents()).map(Number);
      assert.ok(views.length >= 3);
      assert.deepEqual(
        views,
        [...views].sort((a, b) => b - a),
      );
      assert.equal(await likeButton(page, "Orbit Garden").getAttribute("title"), "Sign in to like");
      assert.ok(await likeButton(page, "Orbit Garden").isDisabled());
      assert.ok(await card(page, "Orbit Garden").getByTitle("Sign in to collect").isDisabled());
      assert.equal(await page.getByRole("button", { name: /^Follow/ }).count(), 0);
      // The served cover of the seeded bundle is drawn.
      await eventually(
        () =>
          card(page, "Orbit Garden")
            .locator("img")
            .evaluate((img) => img.complete && img.naturalWidth > 0),
        "the cover picture",
      );

      // The app without an address: its cover button opens nothing; the one with an address opens it.
      await card(page, "Hand Menu Kit").getByTitle("Open the app").click();
      await card(page, "Orbit Garden").getByTitle("Open the app").click();
      await eventually(
        async () => (await shellCalls(page)).some((call) => call.cmd === "plugin:opener|open_url"),
        "the app's address opened",
      );
      const opened = (await shellCalls(page)).filter((call) => call.cmd === "plugin:opener|open_url");
      assert.equal(opened.length, 1);
      assert.match(opened[0].args.url, /orbit-garden/);
      await screenshot(page, "community-signed-out");

      await page.getByRole("button", { name: "Newest" }).click();
      await page.waitForURL((url) => url.searchParams.get("sort") === "new");
      // Seven seeded apps recorded this skill.
      await page.getByRole("combobox").selectOption(skill);
      await page.waitForURL((url) => url.searchParams.get("skill") === skill);
      assert.equal(url(page).searchParams.get("sort"), "new");
      await card(page, "Porch Lights").waitFor();
      await eventually(async () => (await page.getByRole("listitem").count()) === 7, "the skill's apps");
      await close();
    },
  );

  it(
    "likes and takes the like back, restores the count when a like fails, follows",
    { timeout },
    async () => {
      const { page, close } = await openCommunity({ email: "liker@quillmoor.example" });
      await page.getByText("Like one, follow who made it, or keep it in a collection.").waitFor();
      const like = likeButton(page, "Splat Gallery");
      assert.equal(await like.textContent(), "0");
      await like.click();
      await eventually(async () => (await like.getAttribute("aria-pressed")) === "true", "liked");
      assert.equal(await like.textContent(), "1");
      assert.equal(await like.getAttribute("title"), "Take the like back");
      await like.click();
      await eventually(async () => (await like.textContent()) === "0", "the like taken back");
      assert.equal(await like.getAttribute("title"), "Like");

      world.hosted.scriptAnswer(`POST /api/apps/${splat}/like`, {
        status: 503,
        message: "Likes are resting.",
      });
      await like.click();
      await page.getByText("Likes are resting.").waitFor();
      await eventually(async () => (await like.textContent()) === "0", "the count restored by the refetch");
      assert.equal(await like.getAttribute("aria-pressed"), "false");
      await screenshot(page, "community-like-failed");
      world.hosted.scriptAnswer(`POST /api/apps/${splat}/like`, null);

      await card(page, "Orbit Garden").getByRole("button", { name: "Follow", exact: true }).click();
      // Every seeded app is by the same maker: all of them now read "Following".
      await eventually(
        async () => (await page.getByRole("button", { name: "Following", exact: true }).count()) === 3,
        "following the maker",
      );
      await page.getByRole("button", { name: "People you follow" }).click();
      await page.waitForURL((url) => url.searchParams.get("sort") === "following");
      await card(page, "Hand Menu Kit").waitFor();
      await close();
    },
  );

  it(
    "keeps an app in a new collection, counts it, and removes the collection when confirmed",
    { timeout },
    async () => {
      const { page, close } = await openCommunity({
        email: "collector@quillmoor.example",
        dialogAnswers: ["Cancel", "Ok"],
      });
      const orbitCard = card(page, "Orbit Garden");
      await orbitCard.getByTitle("Keep it in a collection").click();
      const add = orbitCard.getByRole("button", { name: "Add" });
      await orbitCard.getByPlaceholder("New collection").fill("   ");
      assert.ok(await add.isDisabled());
      await orbitCard.getByPlaceholder("New collection").fill("  Worlds  ");
      await add.click();
      await page.getByRole("heading", { name: "Your collections" }).waitFor();
      await page.getByText("one app", { exact: true }).waitFor();
      assert.equal(await orbitCard.getByPlaceholder("New collection").count(), 0);

      await card(page, "Splat Gallery").getByTitle("Keep it in a collection").click();
      // The box follows the collection as read back, so it changes once the change is made.
      await card(page, "Splat Gallery").getByRole("checkbox", { name: "Worlds" }).click();
      await page.getByText("2 apps", { exact: true }).waitFor();
      await screenshot(page, "community-collections");

      const remove = page.getByRole("button", { name: "Remove the collection" });
      await remove.click();
      await eventually(
        async () =>
          (await shellCalls(page)).filter((call) => call.cmd === "plugin:dialog|message").length === 1,
        "the first question",
      );
      const asked = (await shellCalls(page)).find((call) => call.cmd === "plugin:dialog|message");
      assert.equal(asked.args.message, 'Remove the collection "Worlds"?');
      assert.equal(await page.getByRole("heading", { name: "Your collections" }).count(), 1);
      await remove.click();
      await page.getByRole("heading", { name: "Your collections" }).waitFor({ state: "detached" });
      await close();
    },
  );

  it("fails a community read with its message and Retry in place of the list", { timeout }, async () => {
    world.hosted.scriptAnswer("GET /api/community", { status: 503, message: "The gallery is resting." });
    try {
      const { page, close } = await openCommunity();
      await page.getByText("The list could not be read: The gallery is resting.").waitFor();
      await screenshot(page, "community-read-failed");
      world.hosted.scriptAnswer("GET /api/community", null);
      await page.getByRole("button", { name: "Retry" }).click();
      await card(page, "Orbit Garden").waitFor();
      await close();
    } finally {
      world.hosted.scriptAnswer("GET /api/community", null);
    }
  });
});

describe("forking", () => {
  it(
    "continues from a card: the new project holds the published files and template",
    { timeout },
    async () => {
      const { page, close } = await openCommunity({ email: "forker@quillmoor.example" });
      await card(page, "Orbit Garden").getByRole("button", { name: "Continue from it" }).click();
      const dialog = page.getByRole("dialog");
      await dialog.getByText(`Continue from the app ${orbit}?`).waitFor();
      await dialog.getByText(/Only continue from apps you trust\.$/).waitFor();
      await screenshot(page, "community-fork-question");
      await dialog.getByRole("button", { name: "Continue from it" }).click();
      await page.waitForURL(/\/projects\/[^/]+$/, { timeout: 60_000 });
      const id = url(page).pathname.split("/").at(-1);
      const project = await world.agent.call(`/projects/${id}`);
      assert.equal(project.name, "Orbit Garden");
      assert.equal(project.template, "webxr");
      const html = await readFile(join(world.agent.activeProjectsDir, id, "index.html"), "utf8");
      assert.match(html, /<h1>Orbit Garden<\/h1>/);
      await close();
    },
  );

  it(
    "a second fork link while a fork runs asks again, and the first never navigates",
    { timeout },
    async () => {
      const { page, close } = await openCommunity({ path: "/" });
      const earlier = new Set((await world.agent.call("/projects")).map((project) => project.id));
      const before = earlier.size;
      publishing.fork = { delayMs: 2_000 };
      try {
        await forkLink(page, orbit);
        await page.getByRole("dialog").getByRole("button", { name: "Continue from it" }).click();
        await page.getByText(`Making a project from app ${orbit}…`).waitFor();
        await page.evaluate((link) => window.__fakeShell.deepLink([link]), `quillmoor://fork/${splat}`);
        await page.getByText(`Continue from the app ${splat}?`).waitFor();
        // The first fork still makes its project, but the newer question stays and nothing navigates.
        await eventually(
          async () => (await world.agent.call("/projects")).length === before + 1,
          "the first fork",
        );
        // The page reads the project list again when the fork answers, as it decides on navigating:
        // once the list shows the new project (or the page has left it), that decision has been made.
        const forked = (await world.agent.call("/projects")).find((project) => !earlier.has(project.id));
        await Promise.race([
          page.locator(`a[href="/projects/${forked.id}"]`).waitFor({ timeout: 60_000 }),
          page.waitForURL((address) => address.pathname !== "/", { timeout: 60_000 }),
        ]);
        assert.equal(url(page).pathname, "/");
        await page.getByText(`Continue from the app ${splat}?`).waitFor();

        publishing.fork = { failure: "The bundle could not be read." };
        await page.getByRole("dialog").getByRole("button", { name: "Continue from it" }).click();
        await page.getByText(`Could not fork ${splat}: The bundle could not be read.`).waitFor();
        await screenshot(page, "community-fork-failed");
        assert.equal((await world.agent.call("/projects")).length, before + 1);
      } finally {
        publishing.fork = null;
      }
      await close();
    },
  );

  it("an app without files cannot be forked and leaves no project behind", { timeout }, async () => {
    const before = (await world.agent.call("/projects")).length;
    const { page, close } = await openCommunity({ path: "/" });
    await page.getByRole("heading", { name: "Projects" }).waitFor();
    await forkLink(page, handMenu);
    await page.getByRole("dialog").getByRole("button", { name: "Continue from it" }).click();
    await page.getByText(new RegExp(`^Could not fork ${handMenu}: `)).waitFor();
    assert.equal((await world.agent.call("/projects")).length, before);
    await close();
  });
});

/** Opens a fork link as the shell does, again until the page asks (it listens once it has started). */
async function forkLink(page, code) {
  const question = page.getByText(`Continue from the app ${code}?`);
  for (let attempt = 0; attempt < 20 && (await question.count()) === 0; attempt++) {
    await page.evaluate((link) => window.__fakeShell.deepLink([link]), `quillmoor://fork/${code}`);
    await question.waitFor({ timeout: 1_000 }).catch(() => {});
  }
  await question.waitFor();
}

function url(page) {
  return new URL(page.url());
}
