// The built-in catalogues end to end: the template picker with and without the online catalogue,
// the skills directory and a skill's page, and the project's skills panel.
/* global getComputedStyle -- in the page */
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { sampleTemplateCards, startHosted } from "../../../standins/index.mjs";
import { addFakeShell, launchBrowser, screenshot, shellCalls, usePageAndAgent } from "../support/index.mjs";
import { routeHosted } from "../support/hosted.mjs";

const timeout = 90_000;

const skillFailures = {};
const hostedFailures = {};
const servers = usePageAndAgent({ skillFailures });
let hosted;

before(async () => {
  hosted = await startHosted({ log: () => {}, templates: sampleTemplateCards, failures: hostedFailures });
});

after(async () => {
  await hosted?.close();
});

/** The page at `path` in the desktop application, with the maker's site on loopback. */
async function open(path, { viewport } = {}) {
  const browser = await launchBrowser({ viewport });
  await addFakeShell(browser.context, { sidecar: servers.agent.sidecar });
  await routeHosted(browser.context, hosted.url);
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.goto(`${servers.server.origin}${path}`);
  return { page, pageErrors, close: browser.close };
}

const cardIds = (page) =>
  page
    .locator("ul[aria-label=Templates] > li")
    .evaluateAll((cards) => cards.map((card) => card.dataset.template));

describe("template picker", () => {
  it(
    "offers the built-in templates offline, then the online cards after Try again",
    { timeout },
    async () => {
      hostedFailures.templates = true;
      const { page, pageErrors, close } = await open("/");
      try {
        const browse = page.getByRole("button", { name: "Browse templates" });
        await page.getByText("Starting template").waitFor();
        await page.getByText("React XR", { exact: true }).waitFor();
        await browse.click();
        const dialog = page.getByRole("dialog");
        await dialog.getByRole("heading", { name: "Choose your starting point" }).waitFor();
        const offline = dialog.getByText("The online catalog is unavailable.", { exact: false });
        await offline.waitFor();
        const ids = await cardIds(page);
        assert.equal(ids.length, 22);
        assert.equal(ids[0], "react-xr-developer");
        assert.equal(ids[21], "web-ar-developer");
        assert.ok(await dialog.getByText("Keep selected").isVisible());
        await screenshot(page, "catalogs-picker-offline");

        const kind = dialog.getByRole("group", { name: "Template kind" });
        await kind.getByRole("button", { name: "Native engines" }).click();
        assert.equal((await cardIds(page)).length, 6);
        await kind.getByRole("button", { name: "Web & Expo" }).click();
        assert.equal((await cardIds(page)).length, 16);
        await kind.getByRole("button", { name: "All" }).click();
        await dialog.getByRole("searchbox", { name: "Search templates" }).fill("  MARBLE RUN ");
        assert.deepEqual(await cardIds(page), ["react-xr-developer"]);
        await dialog.getByRole("searchbox", { name: "Search templates" }).fill("no template says this");
        await dialog.getByText("No templates match. Try another search or choose All.").waitFor();
        await dialog.getByRole("searchbox", { name: "Search templates" }).fill("");

        // Escape closes as the close button does; focus returns to the row's button.
        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "detached" });
        assert.equal(await browse.evaluate((button) => document.activeElement === button), true);

        hostedFailures.templates = false;
        await browse.click();
        await dialog.getByRole("button", { name: "Try again" }).click();
        await offline.waitFor({ state: "detached" });
        const splat = page.locator('li[data-template="splat-world-developer"]');
        await splat
          .getByText("Walk into a photoreal place made from one sentence", { exact: false })
          .waitFor();
        assert.equal(await page.getByText("Holodeck").count(), 0);
        assert.equal(await page.getByText("World Game (broken)").count(), 0);
        assert.ok(
          await page.locator('li[data-template="world-game-developer"]').getByText("World Game").isVisible(),
        );
        await page
          .locator('li[data-template="visionos-developer"]')
          .getByText("Preview unavailable")
          .waitFor();
        await page.locator('li[data-template="react-xr-developer"] img').evaluate((img) => img.decode());
        await screenshot(page, "catalogs-picker-online");

        await splat.getByRole("button", { name: "View Splat World details" }).click();
        await dialog.getByRole("heading", { name: "Splat World" }).waitFor();
        await dialog.getByText("An example made from this template: Harbour at Dusk.").waitFor();
        // The hint reads as its own sentence, never "Built with A …".
        await dialog
          .getByText("Gaussian-splat worlds with Spark + World Labs Marble.", { exact: true })
          .waitFor();
        await dialog
          .getByText("“Make a world of a greenhouse at dawn and put a watering can by the door.”")
          .waitFor();
        await dialog.getByRole("button", { name: "See this template on the Quillmoor site" }).click();
        const calls = await shellCalls(page);
        assert.ok(
          calls.some(
            (call) =>
              call.cmd === "plugin:opener|open_url" &&
              call.args.url === "https://quillmoor.example/templates/splat-world",
          ),
        );
        await screenshot(page, "catalogs-picker-details");
        await dialog.getByRole("button", { name: "All templates" }).click();

        await page
          .locator('li[data-template="unity-quest-developer"]')
          .getByRole("button", { name: "Select" })
          .click();
        await dialog.waitFor({ state: "detached" });
        await page.getByText("Unity for Quest", { exact: true }).waitFor();
        await page.getByPlaceholder("My XR scene").fill("Quest room");
        await page.getByRole("button", { name: "Create" }).click();
        await page.waitForURL(/\/projects\/[a-z0-9-]+$/);
        const id = new URL(page.url()).pathname.split("/").pop();
        assert.equal((await servers.agent.call(`/projects/${id}`)).template, "unity-quest-developer");
        // A native project has no web preview to start: the engine's panel shows, no frame, no error.
        await page.getByRole("button", { name: "Preview" }).click();
        await page.getByRole("button", { name: "Capture a frame" }).waitFor();
        assert.equal(await page.locator("iframe").count(), 0);
        // No warning but the note that runs go without a model account (none is set up here).
        const warnings = page.locator(".text-amber-400").filter({ hasNotText: "No model account yet" });
        assert.equal(await warnings.count(), 0);
        await screenshot(page, "catalogs-native-project");
        assert.deepEqual(pageErrors, []);
      } finally {
        hostedFailures.templates = false;
        await close();
      }
    },
  );
});

describe("skills screens", () => {
  it("browses the directory and adds a skill with its dependencies", { timeout }, async () => {
    const { page, pageErrors, close } = await open("/skills");
    try {
      await page.getByRole("heading", { name: "Skills", level: 1 }).waitFor();
      await page.getByRole("status").getByText("74 skills").waitFor();
      await page
        .getByRole("list", { name: "Skill categories" })
        .getByRole("button", { name: "Gaussian splats" })
        .click();
      await page.getByRole("status").getByText("3 skills").waitFor();
      await page
        .getByRole("list", { name: "Skill categories" })
        .getByRole("button", { name: "All skills" })
        .click();
      await page.getByRole("searchbox", { name: "Search skills" }).fill("texture baking");
      await page.getByRole("status").getByText("1 skill", { exact: true }).waitFor();
      await screenshot(page, "catalogs-skills-directory");
      await page.getByRole("link", { name: "Blender texture baking" }).click();
      await page.waitForURL(/skill=blender-texture-baking/);
      await page.getByText("Also adds").waitFor();
      assert.match(
        await page.getByText("Also adds").innerText(),
        /Also adds Blender foundations, Blender asset checks\./,
      );
      await page.getByRole("heading", { name: "When to use it" }).waitFor();
      // The steps' numbers stand inside the text's column, not in the margin left of it.
      assert.equal(
        await page.locator(".agent-markdown ol").evaluate((list) => getComputedStyle(list).listStylePosition),
        "inside",
      );
      await page.getByRole("button", { name: "Add skill" }).click();
      await page.getByRole("button", { name: "Added to Quillmoor" }).waitFor();
      const names = (await servers.agent.call("/skills")).map((skill) => skill.name);
      for (const name of ["blender-texture-baking", "blender-core", "blender-asset-qa"])
        assert.ok(names.includes(name), name);
      await screenshot(page, "catalogs-skill-added");
      await page.getByRole("link", { name: "Blender foundations" }).click();
      await page.getByRole("button", { name: "Added to Quillmoor" }).waitFor();
      assert.deepEqual(pageErrors, []);
    } finally {
      await close();
    }
  });

  it("shows a failing detail with Retry and keeps adding off until it loads", { timeout }, async () => {
    skillFailures.detail = ["threejs-xr"];
    const { page, close } = await open("/skills?skill=threejs-xr");
    try {
      await page.getByText("The skills store is not responding.").waitFor();
      assert.equal(await page.getByRole("button", { name: "Add skill" }).isDisabled(), true);
      await screenshot(page, "catalogs-skill-detail-failed");
      skillFailures.detail = [];
      await page.getByRole("button", { name: "Retry" }).click();
      await page.getByRole("heading", { name: "When to use it" }).waitFor();
      assert.equal(await page.getByRole("button", { name: "Add skill" }).isDisabled(), false);
    } finally {
      skillFailures.detail = [];
      await close();
    }
  });

  it(
    "renders the reviewed text safely and lists five of the projects that used it",
    { timeout },
    async () => {
      const { page, pageErrors, close } = await open("/skills?skill=xr-session-setup");
      try {
        await page.getByRole("heading", { name: "Falling back", level: 2 }).waitFor();
        const text = page.locator("article");
        const links = await text
          .locator(".agent-markdown a")
          .evaluateAll((anchors) => anchors.map((a) => a.href));
        assert.deepEqual(links, [
          "https://git.skills.example/xr-field/webxr-skills/blob/" +
            links[0].split("/blob/")[1].split("/")[0] +
            "/skills/xr-session-setup/references/sessions.md",
          links[1],
          "https://immersive-web.example/webxr/",
        ]);
        assert.match(links[1], /\/skills\/shared\/features\.md$/);
        for (const shown of [
          "a script link",
          "a local file",
          "a mirror with a password",
          "Image in source",
          "The enter button at the bottom right",
        ])
          await text.getByText(shown, { exact: false }).first().waitFor();
        assert.equal(await text.locator(".agent-markdown img").count(), 0);
        assert.equal(await text.locator("h1").count(), 1);
        await text.locator(".agent-markdown a").first().click();
        assert.ok(
          (await shellCalls(page)).some(
            (call) => call.cmd === "plugin:opener|open_url" && call.args.url === links[0],
          ),
        );

        const projects = page.getByRole("list", { name: "Projects using this skill" });
        await projects.waitFor();
        assert.equal(await projects.getByRole("listitem").count(), 5);
        await projects.getByText("maker1 · 790 views", { exact: false }).waitFor();
        await page.getByRole("link", { name: "Show more projects using this skill" }).waitFor();
        await screenshot(page, "catalogs-skill-text");
        assert.deepEqual(pageErrors, []);
      } finally {
        await close();
      }
    },
  );

  for (const viewport of [
    { width: 1280, height: 800 },
    { width: 600, height: 900 },
  ]) {
    it(`never offers to add a reference, ${viewport.width} wide`, { timeout }, async () => {
      const { page, close } = await open("/skills?skill=3dgs-engineering-guide", { viewport });
      try {
        await page.getByText("Research reference: use the upstream setup.").waitFor();
        await page.getByText("No public projects have recorded this skill yet.", { exact: false }).waitFor();
        assert.equal(await page.getByRole("button", { name: /^Add/ }).count(), 0);
        await screenshot(page, `catalogs-skill-reference-${viewport.width}`);
      } finally {
        await close();
      }
    });
  }
});

describe("project skills panel", () => {
  it(
    "turns computer skills on, adds from the directory, removes, and links to the screen",
    { timeout },
    async () => {
      const project = await servers.agent.call("/projects", {
        method: "POST",
        body: JSON.stringify({ name: "Panel room", template: "react-xr-developer" }),
      });
      const { page, pageErrors, close } = await open(`/projects/${project.id}?panel=skills`);
      try {
        await page.getByRole("heading", { name: "Project skills · 1" }).waitFor();
        await page.getByText("react-xr-guide").waitFor();
        await page.getByRole("button", { name: "Add skills" }).click();
        await page.getByRole("heading", { name: "Add skills" }).waitFor();
        const available = page.getByRole("region", { name: "Available on this computer" });
        await available.getByText("Off in Settings").waitFor();
        assert.equal(
          await available.getByRole("button", { name: "Add threejs-lighting to project" }).isDisabled(),
          true,
        );
        await screenshot(page, "catalogs-panel-add");
        await available.getByRole("button", { name: "Add gsap-core to project" }).click();
        await available
          .getByRole("button", { name: "Add gsap-core to project" })
          .waitFor({ state: "detached" });

        await page.getByRole("searchbox", { name: "Search skills" }).fill("hands");
        await page
          .getByRole("list", { name: "Directory skills" })
          .getByRole("button", { name: "Grab, hold and throw in VR" })
          .click();
        await page.getByRole("heading", { name: "Skill details" }).waitFor();
        await page.getByRole("button", { name: "Add to project" }).click();
        await page.getByRole("button", { name: "In this project" }).waitFor();
        await page.getByRole("button", { name: "Back", exact: true }).click();
        await page.getByRole("button", { name: "Back", exact: true }).click();
        await page.getByRole("heading", { name: "Project skills · 3" }).waitFor();
        await screenshot(page, "catalogs-panel-main");

        await page.getByRole("button", { name: "Remove vr-grab-interaction from project" }).click();
        await page.getByRole("heading", { name: "Project skills · 2" }).waitFor();
        await page.getByRole("link", { name: "Open full directory" }).click();
        await page.waitForURL(/\/skills\?project=/);
        await page.getByRole("link", { name: "Grab, hold and throw in VR" }).click();
        // Off for the project again: the page offers to add it.
        await page.getByRole("button", { name: "Add to project" }).waitFor();
        await page.getByRole("link", { name: "All skills" }).click();
        await page.getByRole("link", { name: "Back to project" }).click();
        await page.waitForURL(/\/projects\/[a-z0-9-]+\?panel=skills/);
        await page.getByRole("heading", { name: "Project skills · 2" }).waitFor();
        assert.deepEqual(pageErrors, []);
      } finally {
        await close();
      }
    },
  );
});
