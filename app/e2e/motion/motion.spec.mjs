// The motion editor end to end: the built page with the fake shell and the stand-in agent, the take
// on the agent's disk, its history, and the take's part in agent runs.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { screenshot, shellCalls, usePageAndAgent } from "../support/index.mjs";
import { motionSession, setLength } from "./session.mjs";

const timeout = 120_000;

const servers = usePageAndAgent({ speed: 8 });
const { withAnimation, takeOnDisk } = motionSession(servers);

async function send(page, prompt) {
  const composer = page.getByPlaceholder("What should we build?");
  await composer.fill(prompt);
  await composer.press("Enter");
}

describe("the take", () => {
  it(
    "saves to the agent's disk, records the save in the history and guards the unsaved take",
    { timeout },
    async () => {
      await withAnimation("Save", async (page, id) => {
        await page.getByRole("button", { name: "Saved" }).waitFor();
        await setLength(page, 240);
        await page.getByRole("button", { name: "Save take" }).waitFor();
        const guard = (await shellCalls(page)).filter((call) => call.cmd === "set_unsaved_changes");
        assert.equal(guard.at(-1).args.dirty, true);
        await screenshot(page, "motion-unsaved");
        await page.getByRole("button", { name: "Save take" }).click();
        await page.getByRole("button", { name: "Saved" }).waitFor();
        assert.equal((await takeOnDisk(id)).durationFrames, 240);
        await page.getByText("Saved edit history").click();
        const entries = page.getByRole("list", { name: "Recent saved animation edits" });
        await entries.getByText("Desktop session").waitFor();
        await screenshot(page, "motion-saved-history");
      });
    },
  );

  it("a [take] run changes the take on disk; Load latest takes its version", { timeout }, async () => {
    await withAnimation("Take run", async (page) => {
      await page.getByRole("button", { name: "Saved" }).waitFor();
      await send(page, "Make it longer [take]");
      await page.getByText("This take changed on disk. Your unsaved edits are still here.").waitFor();
      await screenshot(page, "motion-changed-elsewhere");
      await page.getByRole("button", { name: "Load latest" }).click();
      await page.getByText("This take changed on disk.").waitFor({ state: "detached" });
      assert.equal(await page.getByRole("spinbutton", { name: "Take length" }).inputValue(), "180");
    });
  });

  it(
    "a prompt saves the unsaved take first; changed elsewhere with unsaved edits refuses the run",
    { timeout },
    async () => {
      await withAnimation("Before run", async (page, id) => {
        await page.getByRole("button", { name: "Saved" }).waitFor();
        await setLength(page, 200);
        await send(page, "Make it longer [take]");
        await page.getByText("This take changed on disk. Your unsaved edits are still here.").waitFor();
        // The run started from the saved take and lengthened it by a second.
        assert.equal((await takeOnDisk(id)).durationFrames, 230);
        await setLength(page, 90);
        await send(page, "Once more");
        await page
          .getByText(
            "The take changed elsewhere. Resolve your unsaved animation edits before asking the agent.",
          )
          .first()
          .waitFor();
        assert.equal(await page.getByPlaceholder("What should we build?").inputValue(), "Once more");
        assert.equal((await takeOnDisk(id)).durationFrames, 230);
        await screenshot(page, "motion-run-refused");
      });
    },
  );
});
