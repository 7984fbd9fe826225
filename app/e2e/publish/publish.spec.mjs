// Publishing a project from its header end to end: the page built against the hosted stand-in, the
// fake shell and the stand-in agent, which packs the project and sends it to the hosted stand-in.
import assert from "node:assert/strict";
import { Buffer } from "node:buffer";
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, it } from "node:test";
import { eventually, openDesktopApp, screenshot, useHostedWorld } from "../support/index.mjs";

/* global navigator -- in the page */
const timeout = 120_000;
// A 1×1 PNG: what the published address serves as the app's cover.
const coverPng = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==",
  "base64",
);

const publishing = {};
const world = useHostedWorld({ publishing });

async function newProject(name, template = "react-xr-developer", files = {}) {
  const project = await world.agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name, template }),
  });
  for (const [path, content] of Object.entries(files)) {
    const file = join(world.agent.activeProjectsDir, project.id, path);
    await mkdir(join(file, ".."), { recursive: true });
    await writeFile(file, content);
  }
  return project;
}

async function openProject(project, { email } = {}) {
  const { secrets, session } = email ? await world.signedIn(email) : { secrets: {} };
  const app = await openDesktopApp(world.server.origin, {
    hostedOrigin: world.hosted.url,
    shell: { sidecar: world.agent.sidecar, secrets },
    path: `/projects/${project.id}`,
    viewport: { width: 1280, height: 900 },
    prepare: (context) => context.grantPermissions(["clipboard-read", "clipboard-write"]),
  });
  return { ...app, session };
}

const menuButton = (page) => page.getByTitle("Publish this app at an address of its own");
const form = (page) => page.getByRole("form", { name: "Publish" });
const resultLink = (page) => page.getByText("Published.").locator("xpath=..").locator("button.underline");

describe("publishing a project", () => {
  it(
    "publishes, copies the link, gives the sizes and serves the cover; a republish keeps the address",
    { timeout },
    async () => {
      const project = await newProject("Lantern", "react-xr-developer", { "public/cover.png": coverPng });
      const { page, close } = await openProject(project, { email: "maker@quillmoor.example" });
      await menuButton(page).click();
      assert.equal(await form(page).getByLabel("Title").inputValue(), "Lantern");
      await form(page).getByPlaceholder("What it is and what you do in it").fill("A lantern to carry.");
      await form(page).getByRole("button", { name: "Publish", exact: true }).click();
      await page.getByText("Published.").waitFor({ timeout: 60_000 });
      await screenshot(page, "publish-result");

      const link = await resultLink(page).textContent();
      assert.match(link, /\/lantern\/$/);
      assert.match(await page.getByText(/ files, /).textContent(), /^\d+ files, \d+\.\d MB\.$/);
      await page.getByRole("button", { name: "Copy the link" }).click();
      await page.locator("svg.lucide-check").waitFor();
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
      const cover = await fetch(`${link}cover.png`);
      assert.equal(cover.status, 200);
      assert.deepEqual(Buffer.from(await cover.arrayBuffer()), coverPng);

      await page.getByRole("button", { name: "Done" }).click();
      await page.getByText("Published.").waitFor({ state: "detached" });
      await menuButton(page).filter({ hasText: "Republish" }).waitFor();
      await menuButton(page).click();
      await form(page).getByText(`Now at ${link}. A republish keeps the address.`).waitFor();
      await form(page).getByRole("button", { name: "Republish", exact: true }).click();
      await page.getByText("Published.").waitFor({ timeout: 60_000 });
      assert.equal(await resultLink(page).textContent(), link);
      await close();
    },
  );

  it("shows a private key once: opening the menu again shows the form", { timeout }, async () => {
    const project = await newProject("Vault");
    const { page, close } = await openProject(project, { email: "maker@quillmoor.example" });
    await menuButton(page).click();
    await form(page).getByLabel("Private (link with a key)").check();
    await form(page).getByRole("button", { name: "Publish", exact: true }).click();
    await page.getByText(/^This app is private: only people with this link/).waitFor({ timeout: 60_000 });
    const link = await resultLink(page).textContent();
    const { origin, pathname, searchParams } = new URL(link);
    assert.match(searchParams.get("k"), /\S{8,}/);
    assert.equal((await fetch(link)).status, 200);
    assert.notEqual((await fetch(`${origin}${pathname}`)).status, 200);

    await page.keyboard.press("Escape");
    await page.getByText("Published.").waitFor({ state: "detached" });
    await menuButton(page).click();
    await form(page).waitFor();
    assert.equal(await page.getByText(searchParams.get("k")).count(), 0);
    await close();
  });

  it(
    "shows a result that arrived while the menu was closed at the next opening, once",
    { timeout },
    async () => {
      const project = await newProject("Slow Boat");
      const { page, close } = await openProject(project, { email: "maker@quillmoor.example" });
      publishing.publish = { delayMs: 1_500 };
      try {
        await menuButton(page).click();
        await form(page).getByLabel("Private (link with a key)").check();
        await form(page).getByRole("button", { name: "Publish", exact: true }).click();
        await form(page).getByText("Building, uploading, going live…").waitFor();
        await page.keyboard.press("Escape");
        await form(page).waitFor({ state: "detached" });
        await eventually(
          async () => Boolean((await world.agent.call(`/projects/${project.id}`)).published),
          "published",
        );
      } finally {
        publishing.publish = null;
      }
      await menuButton(page).click();
      await page.getByText("Published.").waitFor();
      assert.match(await resultLink(page).textContent(), /\?k=/);
      await page.keyboard.press("Escape");
      await menuButton(page).click();
      await form(page).waitFor();
      await close();
    },
  );

  it(
    "publishes a film, then refuses it once the film changed; a fork gets the note, not the film",
    { timeout },
    async () => {
      const folder = "public/films/a1b2c3d4e5";
      const project = await newProject("Dawn Film", "react-xr-developer", {
        [`${folder}/film.film.json`]: JSON.stringify({
          delivery: {
            title: "Dawn",
            projection: "equirectangular-360",
            stereo: "mono",
            download: true,
            video: `${folder}/dawn.mp4`,
          },
        }),
        [`${folder}/dawn.mp4`]: "first cut",
      });
      const { page, close, session } = await openProject(project, { email: "filmer@quillmoor.example" });
      await menuButton(page).click();
      const content = form(page).getByLabel("Publish content");
      await content
        .locator("option", { hasText: "Rendered film: Dawn · 360° · a1b2c3d4" })
        .waitFor({ state: "attached" });
      await content.selectOption({ label: "Rendered film: Dawn · 360° · a1b2c3d4" });
      await form(page)
        .getByText(/ The native headset video is offered as a download\. /)
        .waitFor();
      await form(page)
        .getByText(/^Forks keep editable scene sources/)
        .waitFor();
      await screenshot(page, "publish-film-form");
      await form(page).getByRole("button", { name: "Publish", exact: true }).click();
      await page.getByText("Published.").waitFor({ timeout: 60_000 });
      const player = await (await fetch(await resultLink(page).textContent())).text();
      assert.match(player, /<video/);

      // The fork of the film app holds the note in place of the film's folder.
      const apps = await (
        await fetch(`${world.hosted.url}/api/apps`, {
          headers: { authorization: `Bearer ${session.access_token}` },
        })
      ).json();
      const filmApp = (apps.apps ?? apps).find((app) => app.title === "Dawn Film");
      const fork = await world.agent.call("/projects/fork", {
        method: "POST",
        body: JSON.stringify({ appId: filmApp.id, accessToken: session.access_token }),
      });
      const forkDir = join(world.agent.activeProjectsDir, fork.id);
      assert.match(await readFile(join(forkDir, "OMITTED-FILMS.txt"), "utf8"), /a1b2c3d4e5/);
      assert.ok(!(await readdir(join(forkDir, "public")).catch(() => [])).includes("films"));

      // The film changes after the open menu read the list: the agent refuses the old revision.
      // The menu reads the list again as it opens: the film changes once that read is in.
      await page.getByRole("button", { name: "Done" }).click();
      const listRead = page.waitForResponse(
        (response) =>
          response.request().method() === "GET" && new URL(response.url()).pathname.endsWith("/films"),
      );
      await menuButton(page).click();
      await listRead;
      await content.selectOption({ label: "Rendered film: Dawn · 360° · a1b2c3d4" });
      await writeFile(join(world.agent.activeProjectsDir, project.id, folder, "dawn.mp4"), "second cut");
      await form(page)
        .getByRole("button", { name: /^(Publish|Republish)$/ })
        .click();
      await form(page)
        .getByText(/The film changed since the list was read/)
        .waitFor({ timeout: 60_000 });
      await screenshot(page, "publish-film-changed");
      await close();
    },
  );

  it("offers a native project's built app and publishes it with the page", { timeout }, async () => {
    const project = await newProject("Quest Lab", "unity-quest-developer", {
      "Builds/QuestLab.apk": Buffer.alloc(3 * 1048576, 7),
    });
    const { page, close } = await openProject(project, { email: "maker@quillmoor.example" });
    await menuButton(page).click();
    const offer = form(page).getByLabel(/Offer the headset app as a download \(3 MB, built /);
    await offer.waitFor();
    assert.ok(await offer.isChecked());
    await form(page)
      .getByText(/^A native project runs on the device, not in a browser\./)
      .waitFor();
    await form(page).getByRole("button", { name: "Publish", exact: true }).click();
    await page.getByText("The page offers the headset app as a download (3 MB).", { exact: false }).waitFor({
      timeout: 60_000,
    });
    await screenshot(page, "publish-native");
    await close();
  });

  it("asks for the account when signed out", { timeout }, async () => {
    const project = await newProject("Nobody's");
    const { page, close } = await openProject(project);
    await menuButton(page).click();
    await page
      .getByText("Publishing needs your Quillmoor account. Sign in under Settings → Quillmoor account.")
      .waitFor();
    await close();
  });
});
