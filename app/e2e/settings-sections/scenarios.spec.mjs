// Settings sections in situations of their own: a projects folder set by the environment, and the
// C++ tools install followed every 5 seconds until it is done or fails (fake timers bring each poll
// at once). The built page, the fake shell and the stand-in agent.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  eventually,
  openDesktopApp,
  requestsSeen,
  screenshot,
  startPageServer,
  startStandinAgent,
} from "../support/index.mjs";

const timeout = 120_000;
const viewport = { width: 1280, height: 900 };

let server;
let scratch;

before(async () => {
  server = await startPageServer();
  scratch = await mkdtemp(join(tmpdir(), "settings-scenarios-e2e-"));
});
after(async () => {
  await server?.close();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

function openSettings(agent, section, prepare) {
  return openDesktopApp(server.origin, {
    shell: { sidecar: agent.sidecar },
    path: `/settings?section=${section}`,
    viewport,
    prepare,
  });
}

/** A stand-in agent with an Unreal editor lacking the C++ tools; the install takes a minute of its time. */
async function agentWithoutCpp(cpp, installError) {
  const agent = await startStandinAgent({
    pageOrigin: server.origin,
    toolchains: {
      unity: { cli: false, editors: [] },
      unreal: { editors: [{ version: "5.5.4" }], cpp: { ready: false, ...cpp } },
    },
  });
  // A minute at the stand-in's speed: about three seconds.
  await agent.call("/control/toolchains", {
    method: "POST",
    body: JSON.stringify({ installMs: 60_000, ...(installError ? { installError } : {}) }),
  });
  return agent;
}

/** Brings the install's polls, 5 seconds apart, until `shown` is on the page. */
async function pollUntil(page, shown) {
  for (let i = 0; i < 60 && (await shown.count()) === 0; i++) {
    await page.clock.fastForward(5_000);
    await page.waitForTimeout(500);
  }
  await shown.waitFor();
}

describe("settings sections in situations of their own", () => {
  it("shows a projects folder set by QUILLMOOR_PROJECTS_ROOT and offers no change", { timeout }, async () => {
    const fromEnv = join(scratch, "from-env");
    const agent = await startStandinAgent({ pageOrigin: server.origin, projectsRootFromEnv: fromEnv });
    try {
      const { page, close } = await openSettings(agent, "projects");
      await page.getByText("set by QUILLMOOR_PROJECTS_ROOT for this session").waitFor();
      await page.locator("code", { hasText: fromEnv }).waitFor();
      assert.equal(await page.getByRole("button", { name: "Choose another folder…" }).count(), 0);
      await screenshot(page, "settings-projects-from-env");
      await close();
    } finally {
      await agent.close();
    }
  });

  it("follows the C++ tools install every 5 seconds until it is done", { timeout }, async () => {
    const agent = await agentWithoutCpp({
      needs: "Visual Studio 2022 with the C++ tools",
      install: "visual-studio",
    });
    try {
      const { page, close } = await openSettings(agent, "engines", (context) => context.clock.install());
      const install = page.getByRole("button", { name: "Install Visual Studio with the C++ tools" });
      await install.click();
      await page.getByText("Installing the C++ tools…").waitFor();
      assert.ok(await install.isDisabled());
      await screenshot(page, "settings-engines-installing");
      // Nothing new shows until a poll 5 seconds after the last reads the finished install.
      await pollUntil(page, page.getByText("The C++ tools are installed."));
      await page.getByText(/MSVC 14\.42/).waitFor();
      assert.equal(await install.count(), 0);
      await close();
    } finally {
      await agent.close();
    }
  });

  it(
    "stops following a failed install, offers it again, and reads the report on Look again",
    { timeout },
    async () => {
      const agent = await agentWithoutCpp(
        { needs: "Xcode", install: "app-store" },
        "The App Store could not be reached.",
      );
      try {
        const { page, close } = await openSettings(agent, "engines", (context) => context.clock.install());
        let reads = 0;
        page.on("request", (request) => {
          if (new URL(request.url()).pathname === "/toolchains") reads += 1;
        });
        const install = page.getByRole("button", { name: "Get Xcode from the App Store" });
        await install.click();
        await page.getByText("Installing the C++ tools…").waitFor();
        const failed = page.getByText("The App Store could not be reached.");
        await pollUntil(page, failed);
        assert.match(await failed.getAttribute("class"), /text-amber-300/);
        await eventually(async () => !(await install.isDisabled()), "the install is offered again");

        // No further reads once the install has left "working": a poll would ask as its time comes.
        const settled = reads;
        for (let i = 0; i < 3; i++) await page.clock.fastForward(5_000);
        await requestsSeen(page);
        assert.equal(reads, settled);
        await screenshot(page, "settings-engines-install-failed");

        await agent.call("/control/toolchains", {
          method: "POST",
          body: JSON.stringify({
            report: {
              unity: {
                cli: true,
                cliVersion: "1.4.0",
                editors: [{ version: "6000.0.31f1", modules: ["web"] }],
              },
              unreal: { editors: [{ version: "4.27.2" }] },
            },
          }),
        });
        await page.getByRole("button", { name: "Look again" }).click();
        await page.getByText("Add the Android module in Unity Hub to build for Quest.").waitFor();
        await page.getByText("4.27.2 · builds the level", { exact: false }).waitFor();
        assert.equal(await install.count(), 0);
        await close();
      } finally {
        await agent.close();
      }
    },
  );
});
