// Headsets and phones, end to end: the built page with the fake shell, the stand-in agent and the
// hardware stand-in (an adb server with headsets and phones, iPhones and their teams). A second
// browser plays the headset: it opens what the QR code says, or what adb told it to open.
/* global localStorage -- in the page */
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startDevices, adbDevice } from "../../../standins/index.mjs";
import {
  decodeQr,
  eventually,
  launchBrowser,
  openDesktopApp,
  screenshot,
  startStandinAgent,
  usePageAndAgent,
} from "../support/index.mjs";
import { openPanel, qrImage, share, showPreview } from "./panel.mjs";
import { presentedCertificate, refuses, trustedGet } from "./shareClient.mjs";

const timeout = 120_000;
const viewport = { width: 1440, height: 900 };

const quest = adbDevice("QUEST0001", "Quest 3", "headset");
const pico = adbDevice("PICO0002", "Pico 4", "headset", "unauthorized");
/** Addresses the headsets' browsers were told to open, as they loaded them. */
const headsetLoads = [];
let devices;
const agentOptions = { speed: 8 };
before(async () => {
  devices = await startDevices({ devices: [quest, pico], open: (address) => headsetLoads.push(address) });
  agentOptions.adbPort = devices.adbPort;
});
const servers = usePageAndAgent(agentOptions);
after(() => devices?.close());

/** The "headset": a browser that, like a person choosing Advanced → Proceed, accepts the certificate. */
let headset;
before(async () => {
  headset = await launchBrowser({
    viewport: { width: 900, height: 700 },
    args: ["--ignore-certificate-errors"],
  });
});
after(() => headset?.close());

async function createProject(name, template = "react-xr-developer", on = servers.agent) {
  const project = await on.call("/projects", { method: "POST", body: JSON.stringify({ name, template }) });
  return project.id;
}

async function withProject(name, scenario, options = {}) {
  const on = options.on ?? servers.agent;
  const id = await createProject(name, options.template, on);
  const { page, close } = await openDesktopApp(servers.server.origin, {
    path: `/projects/${id}`,
    viewport,
    shell: { sidecar: on.sidecar, ...options.shell },
    prepare: (context) => options.init && context.addInitScript(options.init),
  });
  try {
    await scenario(page, id);
  } catch (error) {
    await screenshot(page, `headset-failed-${name.replace(/\W+/g, "-")}`);
    throw error;
  } finally {
    await close();
  }
}

/** A scene of one cube, as the engine reads it from the project. */
const cubeScene = `export default function App() {
  return (
    <group name="Stage">
      <mesh name="Cube" position={[-0.8, 1.2, -1]}>
        <boxGeometry args={[0.3, 0.3, 0.3]} />
        <meshStandardMaterial color="#f97316" />
      </mesh>
    </group>
  );
}
`;

/** The colour class of an element, as the user sees errors in red. */
const isRed = (locator) => locator.evaluate((element) => element.className.includes("text-rose-400"));

describe("sharing on Wi-Fi", () => {
  it(
    "the QR code carries a token link on a private address that the headset opens and follows; Stop ends it",
    { timeout },
    async () => {
      await withProject("Wi-Fi share", async (page, id) => {
        const panel = await openPanel(page);
        assert.deepEqual(await servers.agent.call(`/projects/${id}/headset`), {}, "nothing shared before");
        const link = await share(panel);
        const { lan } = await servers.agent.call(`/projects/${id}/headset`);
        assert.equal(link, lan.urls[0]);
        assert.match(link, /^https:\/\/127\.0\.0\.2:\d+\/[0-9a-f]{32}\/$/);
        // Three addresses: the host choice; the third one's link is drawn once chosen.
        const hosts = panel.getByRole("combobox", { name: "Network address" });
        assert.deepEqual(
          await hosts.locator("option").allTextContents(),
          lan.urls.map((url) => new URL(url).host),
        );
        await hosts.selectOption({ index: 2 });
        await eventually(async () => (await decodeQr(qrImage(panel))) === lan.urls[2], "the third address");
        await screenshot(page, "headset-shared");

        await page.context().grantPermissions(["clipboard-read", "clipboard-write"], {
          origin: servers.server.origin,
        });
        await panel.getByRole("button", { name: "Copy link" }).click();
        assert.equal(await page.evaluate(() => window.navigator.clipboard.readText()), lan.urls[2]);

        // The headset's browser: the preview's scene, and a change of App.jsx read again.
        const view = await headset.context.newPage();
        const layoutReads = [];
        view.on("request", (request) => {
          if (request.url().endsWith("/__quillmoor/ui.json")) layoutReads.push(request.url());
        });
        await view.goto(lan.urls[2]);
        await view.locator("body[data-ready=true]").waitFor();
        assert.ok(Number(await view.locator("body").getAttribute("data-objects")) > 0, "the scene shows");
        await screenshot(view, "headset-shared-view");
        const before = layoutReads.length;
        const { content } = await servers.agent.call(`/projects/${id}/file?path=App.jsx`);
        await servers.agent.call(`/projects/${id}/file`, {
          method: "PUT",
          body: JSON.stringify({ path: "App.jsx", content: `${content}\n// a change\n` }),
        });
        await eventually(async () => layoutReads.length > before, "the headset reads the changed scene");
        await view.close();

        // Node's TLS trusting only this share's certificate reaches it; other links do not.
        const ca = await presentedCertificate(link);
        const cases = [
          ["the link", link, {}, 200],
          ["no token", `${new URL(link).origin}/`, {}, 404],
          ["a made-up token", `${new URL(link).origin}/${"0".repeat(32)}/`, {}, 404],
          ["a foreign Host", link, { host: "example.com" }, 421],
        ];
        for (const [name, url, options, status] of cases)
          assert.equal((await trustedGet(url, { ca, ...options })).status, status, name);

        await panel.getByRole("button", { name: "Stop sharing" }).click();
        await panel.getByRole("button", { name: "Share on Wi-Fi" }).waitFor();
        for (const url of lan.urls) assert.ok(await refuses(url), `${url} refuses after Stop`);
      });
    },
  );
});

describe("a preview reload while the panel is open", () => {
  it(
    "a run that edits the scene reloads the preview, and the panel stays open with its share",
    { timeout },
    async () => {
      await withProject("Reload", async (page, id) => {
        const panel = await openPanel(page);
        const link = await share(panel);
        // Marks the code the headset is scanning: a panel made again would draw a new one.
        await qrImage(panel).evaluate((image) => (image.dataset.scanned = "yes"));
        // A reload makes the preview's frame again: the marked one goes.
        const previewFrame = page.locator('iframe[title="preview"]');
        await previewFrame.evaluate((frame) => (frame.dataset.load = "first"));

        await page.getByPlaceholder("What should we build?").fill("Add a lantern [scene]");
        await page.keyboard.press("Enter");
        await page.getByText("The scene has a lantern now.").waitFor({ timeout: 60_000 });
        assert.equal(await previewFrame.getAttribute("data-load"), null, "the preview loaded again");

        assert.ok(await panel.isVisible(), "the panel is still open");
        assert.equal(await qrImage(panel).getAttribute("data-scanned"), "yes", "the same code is shown");
        assert.equal(await decodeQr(qrImage(panel)), link);
        const toggle = page.getByRole("button", { name: "Headset", exact: true });
        assert.equal(await toggle.getAttribute("aria-pressed"), "true");
        assert.deepEqual(
          (await servers.agent.call(`/projects/${id}/headset`)).lan.urls[0],
          link,
          "still shared",
        );
        await screenshot(page, "headset-after-reload");
      });
    },
  );
});

describe("talking in the headset", () => {
  it("signed out without a key, the panel says what is missing, in red", { timeout }, async () => {
    await withProject("Talk signed out", async (page) => {
      const panel = await openPanel(page);
      await share(panel);
      await panel.getByRole("button", { name: "Talk in the headset" }).click();
      const error = panel.getByText(
        "Sign in to your Quillmoor account to use voice, or add your own ElevenLabs key under Settings, Voice.",
      );
      await error.waitFor();
      assert.ok(await isRed(error));
    });
  });

  it(
    "a heard text starts a run by voice, its answer reaches the talk page once, and a dropped talk can be started again",
    { timeout },
    async () => {
      await withProject(
        "Talk",
        async (page, id) => {
          const panel = await openPanel(page);
          const lanLink = await share(panel);
          const started = page.waitForResponse(
            (response) =>
              response.request().method() === "POST" &&
              response.url().endsWith(`/projects/${id}/voice/headset`),
          );
          await panel.getByRole("button", { name: "Talk in the headset" }).click();
          const { id: session } = await (await started).json();
          await panel.getByRole("button", { name: "Stop talking in the headset" }).waitFor();
          const talkLink = await decodeQr(qrImage(panel));
          assert.notEqual(talkLink, lanLink, "the talk link has its own token");
          assert.equal(new URL(talkLink).host, new URL(lanLink).host);

          const view = await headset.context.newPage();
          await view.goto(talkLink);
          await view.getByRole("textbox", { name: "What you say" }).fill("make the cube red");
          await view.getByRole("button", { name: "Talk" }).click();
          await eventually(
            () => servers.agent.runBodies.some(({ body }) => body.projectId === id),
            "the heard text's run",
          );
          const runs = servers.agent.runBodies.filter(({ body }) => body.projectId === id);
          assert.deepEqual(
            runs.map(({ body }) => [body.prompt, body.voice]),
            [["make the cube red", true]],
          );
          const said = view.getByRole("list", { name: "The agent says" }).getByRole("listitem");
          await said.first().waitFor({ timeout: 60_000 });
          // A few more exchanges go by: nothing is said twice.
          await new Promise((done) => setTimeout(done, 1500));
          const lines = await said.allTextContents();
          assert.equal(new Set(lines).size, lines.length, `said once each: ${lines.join(" | ")}`);
          await screenshot(view, "headset-talk-view");
          await view.close();

          // The agent drops the talk: the panel, open through the run's reloads, offers it again.
          await servers.agent.call(`/projects/${id}/voice/headset/${session}`, { method: "DELETE" });
          assert.ok(await panel.isVisible(), "the panel stayed open through the run");
          await panel.getByRole("button", { name: "Talk in the headset" }).waitFor();
          assert.equal(await decodeQr(qrImage(panel)), lanLink, "the code carries the share again");
          await screenshot(page, "headset-talk-dropped");
        },
        {
          shell: { secrets: { "voice.elevenlabs": "el-key" } },
          init: () => {
            try {
              localStorage.setItem("quillmoor.voice", JSON.stringify({ provider: "elevenlabs" }));
            } catch {
              // A document without storage of its own (a blank page) needs no setting.
            }
          },
        },
      );
    },
  );
});

describe("USB headsets", () => {
  it("lists the headsets adb sees and opens the preview in a ready one", { timeout }, async () => {
    await withProject("USB", async (page, id) => {
      const panel = await openPanel(page);
      const questRow = panel.getByRole("listitem").filter({ hasText: "Quest 3" });
      // A headset that has not allowed debugging tells adb nothing of its model.
      const picoRow = panel.getByRole("listitem").filter({ hasText: "PICO0002" });
      await questRow.waitFor();
      assert.equal(
        await picoRow.innerText().then((text) => text.replace(/\s+/g, " ")),
        "PICO0002 (allow USB debugging in the headset) Open",
      );
      assert.ok(await picoRow.getByRole("button", { name: "Open" }).isDisabled());

      const before = headsetLoads.length;
      await questRow.getByRole("button", { name: "Open" }).click();
      const opened = panel.getByText(/^Opened http:\/\/localhost:\d+\/ in the headset browser\.$/);
      await opened.waitFor();
      const url = /Opened (\S+) in/.exec(await opened.innerText())[1];
      assert.equal(quest.opened.at(-1), url);
      await eventually(() => headsetLoads.length > before, "the headset loads the preview");
      // The headset's localhost reaches the preview through the reverse mapping.
      const view = await headset.context.newPage();
      await view.goto(headsetLoads.at(-1));
      await view.locator("body[data-ready=true]").waitFor();
      await screenshot(view, "headset-usb-view");
      await view.close();

      // A headset that goes offline is shown with its state, and cannot be opened.
      // (adb names no model for it, so the row shows its serial.)
      quest.state = "offline";
      const offlineRow = panel.getByRole("listitem").filter({ hasText: "QUEST0001 (offline)" });
      await offlineRow.waitFor();
      assert.ok(await offlineRow.getByRole("button", { name: "Open" }).isDisabled());
      quest.state = "device";
      await screenshot(page, "headset-usb");
      assert.ok(id);
    });
  });

  it("without the platform tools, the panel says to install them", { timeout }, async () => {
    const lonely = await startStandinAgent({ pageOrigin: servers.server.origin, speed: 8 });
    try {
      await withProject(
        "No adb",
        async (page) => {
          const panel = await openPanel(page);
          await panel
            .getByText(
              "Install Android platform-tools (adb) and turn on developer mode on the headset to open previews over USB without certificate warnings.",
            )
            .waitFor();
        },
        { on: lonely },
      );
    } finally {
      await lonely.close();
    }
  });
});

describe("phones and engines", () => {
  // Real-time speed, so that every state of a build or a phone run shows for a while.
  let hardware;
  let phones;
  const toolchains = { unity: { cli: true, editors: [{ version: "6000.0.32f1" }] } };
  const holds = {};
  const pixel = adbDevice("PIXEL0003", "Pixel 8", "phone");
  before(async () => {
    phones = await startDevices({
      devices: [adbDevice("QUEST0009", "Quest 3", "headset"), pixel],
      iphones: [{ id: "IPHONE-A", name: "Ada's iPhone", ready: true }],
      teams: [
        { id: "TEAM1", name: "Ada Lovelace (Personal Team)" },
        { id: "TEAM2", name: "Analytical Engines Ltd" },
      ],
    });
    hardware = await startStandinAgent({
      pageOrigin: servers.server.origin,
      speed: 2,
      adbPort: phones.adbPort,
      appleTool: phones.appleTool,
      toolchains,
      holds,
      captureFirstDelayMs: 1500,
    });
  });
  after(async () => {
    await hardware?.close();
    await phones?.close();
  });

  it(
    "a glasses app runs on the phone: building, waiting for the phone, loaded, stopped",
    { timeout },
    async () => {
      await withProject(
        "Glasses",
        async (page) => {
          await page
            .getByRole("list", { name: "Files" })
            .getByRole("button", { name: "metro.config.js" })
            .waitFor();
          await showPreview(page);
          const phone = page.getByRole("combobox", { name: "Phone" });
          await phone.waitFor();
          assert.deepEqual(await phone.locator("option").allTextContents(), [
            "Pixel 8 (Android)",
            "Ada's iPhone",
          ]);
          // The Android phone: no team to choose.
          assert.equal(await page.getByRole("combobox", { name: "Team" }).count(), 0);
          // The install is held until the page has shown the run at work: a busy machine's first
          // read after the click could otherwise come after the whole run.
          let letInstall;
          pixel.installHeld = new Promise((resolve) => (letInstall = resolve));
          await page.getByRole("button", { name: "Run on my phone" }).click();
          await page.getByRole("button", { name: "Working…" }).waitFor();
          letInstall();
          pixel.installHeld = undefined;
          await page
            .getByText(/^Waiting for Pixel 8 to open the app\. If the phone asks/)
            .or(page.getByText("Running on Pixel 8."))
            .first()
            .waitFor();
          await page.getByRole("button", { name: "Open on my phone again" }).waitFor();
          assert.deepEqual(pixel.installed.length, 1, "installed once");
          await screenshot(page, "headset-phone-running");
          await page.getByRole("button", { name: "Stop", exact: true }).click();
          await page.getByRole("button", { name: "Run on my phone" }).waitFor();

          // The iPhone, signed by the second team.
          await phone.selectOption({ label: "Ada's iPhone" });
          const team = page.getByRole("combobox", { name: "Team" });
          assert.equal(await team.inputValue(), "TEAM1", "the first team until one is picked");
          await team.selectOption({ label: "Analytical Engines Ltd" });
          await page.getByRole("button", { name: "Run on my phone" }).click();
          await eventually(() => phones.iphoneInstalls.length > 0, "the iPhone install");
          assert.deepEqual(phones.iphoneInstalls, [{ phoneId: "IPHONE-A", teamId: "TEAM2" }]);
          await page.getByRole("button", { name: "Stop", exact: true }).click();
          await page.getByRole("button", { name: "Run on my phone" }).waitFor();
        },
        { on: hardware, template: "meta-glasses-developer" },
      );
    },
  );

  it("a Unity frame, its check, and a headset build through its states", { timeout }, async () => {
    await withProject(
      "Engine",
      async (page, id) => {
        await showPreview(page);
        await page.getByText(/^Capture a frame to see the scene/).waitFor();
        await page.getByRole("button", { name: "Capture a frame" }).click();
        await page.getByRole("button", { name: "Starting the Editor…" }).waitFor();
        await page
          .getByText("The first frame takes a few minutes: the Editor opens the project and compiles it.")
          .waitFor();
        const frame = page.getByRole("img", { name: "The main camera's view in play mode" });
        await frame.waitFor();
        // An empty scene: the engine's check fails, shown in red without its "failed: ".
        const check = page.getByRole("status");
        await check.getByText("nothing in view", { exact: true }).waitFor();
        assert.ok(await isRed(check));
        await hardware.call(`/projects/${id}/file`, {
          method: "PUT",
          body: JSON.stringify({ path: "App.jsx", content: cubeScene }),
        });
        const first = await frame.getAttribute("src");
        await page.getByRole("button", { name: "Capture a frame" }).click();
        await eventually(async () => (await frame.getAttribute("src")) !== first, "the new frame");
        await check.getByText("1 object in view", { exact: true }).waitFor();
        assert.ok(!(await isRed(check)));
        // The replaced frame's address is gone.
        assert.equal(
          await page.evaluate(
            (url) =>
              fetch(url).then(
                () => "read",
                () => "revoked",
              ),
            first,
          ),
          "revoked",
        );
        await screenshot(page, "headset-engine-frame");

        // The build is held until the page has shown it: its second at this speed could pass
        // before a busy machine's first read.
        const build = page.getByRole("button", { name: "Build for headset" });
        let letBuild;
        holds.headsetBuild = new Promise((resolve) => (letBuild = resolve));
        await build.click();
        await page.getByRole("button", { name: "Building…" }).waitFor();
        await page.getByText("Building the Android app…").waitFor();
        letBuild();
        holds.headsetBuild = undefined;
        // Installing is brief here; once idle the button is back and the app is on the headset.
        await eventually(() => build.isEnabled(), "the build's end");
        assert.equal(phones.devices[0].installed.length, 1, "installed on the headset");

        // Without the command-line tool: the text says so and every action waits.
        toolchains.unity.cli = undefined;
        await page.reload();
        await showPreview(page);
        await page.getByText(/^The Unity CLI is not installed\./).waitFor();
        for (const name of ["Capture a frame", "Open in Unity", "Build for headset"])
          assert.ok(await page.getByRole("button", { name }).isDisabled(), name);
        toolchains.unity.cli = "/opt/unity/unity-cli";
      },
      { on: hardware, template: "unity-quest-developer" },
    );
  });
});
