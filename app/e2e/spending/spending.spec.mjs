// Agent spending against the stand-in agent: the hot wallet and a deposit, switching spending on
// with limits, a `[buy]` run whose body carries the spending member, the purchases it left with
// their CSV and JSON downloads, and the Venice wallet's top-up.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { describe, it } from "node:test";
import { parse } from "csv-parse/sync";
import { eventually, openDesktopApp, screenshot, usePageAndAgent } from "../support/index.mjs";
import { control, viewport, withSection } from "./settingsPage.mjs";

const timeout = 180_000;
const servers = usePageAndAgent();

const addressOf = async (key) =>
  (await servers.agent.call("/venice/wallet/status", { method: "POST", body: JSON.stringify({ key }) }))
    .address;

async function download(page, name) {
  const [file] = await Promise.all([
    page.waitForEvent("download"),
    page.getByRole("button", { name, exact: true }).click(),
  ]);
  return readFile(await file.path(), "utf8");
}

describe("agent spending", () => {
  it(
    "wallet, deposit, limits, a [buy] run's spending member, purchases and their downloads",
    { timeout },
    async () => {
      let vault;
      await withSection(servers, "spending", {}, async ({ page, secret }) => {
        await page.getByRole("button", { name: "Make the hot wallet" }).click();
        await page.getByText("holds 0.00 USDC").waitFor();
        const key = await secret("spending.wallet.key");
        await control(servers.agent, "/control/venice/deposit", { address: await addressOf(key), usdc: 20 });
        await page.getByRole("button", { name: "Refresh" }).first().click();
        await page.getByText("holds 20.00 USDC").waitFor();
        assert.equal(await page.getByText(key).count(), 0);

        // The switch and the radios follow the stored record, so a choice shows once it is saved.
        const spendingOn = page.getByRole("checkbox", { name: /Let the agent pay for outside services/ });
        await spendingOn.click();
        await eventually(() => spendingOn.isChecked(), "spending is switched on");
        await page.getByRole("radio", { name: /Finish fast/ }).click();
        for (const [label, value] of [
          ["One request", "1000"],
          ["One day", "500"],
        ]) {
          await page.getByLabel(label).fill(value);
          await page.getByLabel(label).blur();
        }
        await eventually(
          async () => JSON.parse((await secret("spending.settings")) ?? "{}").dial === "fast",
          "the dial is kept",
        );
        await screenshot(page, "spending-section");
        vault = {
          "spending.settings": await secret("spending.settings"),
          "spending.wallet.key": key,
        };
      });

      const { id } = await servers.agent.call("/projects", {
        method: "POST",
        body: JSON.stringify({ name: "Buys", template: "react-xr-developer" }),
      });
      const app = await openDesktopApp(servers.server.origin, {
        shell: { sidecar: servers.agent.sidecar, secrets: vault },
        path: `/projects/${id}`,
        viewport,
      });
      try {
        const composer = app.page.getByPlaceholder("What should we build?");
        await composer.fill("[buy] Find today's news.");
        await composer.press("Enter");
        await eventually(
          () => servers.agent.runBodies.some((entry) => entry.body.projectId === id),
          "the run started",
        );
      } finally {
        await app.close();
      }
      const { body } = servers.agent.runBodies.findLast((entry) => entry.body.projectId === id);
      const stored = JSON.parse(vault["spending.settings"]);
      assert.deepEqual(Object.keys(body.spending).slice(0, 7), [
        "dial",
        "perPurchaseUsd",
        "perRunUsd",
        "perDayUsd",
        "judge",
        "vendors",
        "walletKey",
      ]);
      assert.equal("enabled" in body.spending, false);
      assert.equal(body.spending.dial, "fast");
      assert.equal(body.spending.perRunUsd, stored.perRunUsd);
      assert.equal(body.spending.walletKey, vault["spending.wallet.key"]);

      await eventually(
        async () => (await servers.agent.call("/payments?days=30")).payments.length > 0,
        "a purchase was recorded",
      );
      const [record] = (await servers.agent.call("/payments?days=30")).payments;
      await withSection(servers, "purchases", { secrets: vault }, async ({ page }) => {
        await page.locator("section ul > li").filter({ hasText: record.service.host }).first().waitFor();
        await screenshot(page, "purchases-section");
        const rows = parse(await download(page, "CSV"), { columns: true });
        assert.equal(rows.length, 1);
        assert.equal(rows[0].service, record.service.url);
        assert.equal(rows[0].outcome, record.decision.outcome);
        const json = JSON.parse(await download(page, "JSON"));
        assert.equal(JSON.stringify(json).includes(record.id), true);
      });
    },
  );

  it("a Venice wallet account: funding text, confirmed top-up", { timeout }, async () => {
    await withSection(servers, "ai", {}, async ({ page, secret }) => {
      await page.getByLabel("Provider").selectOption("venice-wallet");
      await page.getByRole("button", { name: "Create the agent's hot wallet" }).click();
      const row = page.getByTestId("account-row").first();
      await row.getByText("Send USDC on the", { exact: false }).waitFor();
      const [account] = JSON.parse(await secret("accounts.index"));
      const key = await secret(`account.${account.id}.key`);
      await control(servers.agent, "/control/venice/deposit", { address: await addressOf(key), usdc: 30 });
      await row.getByRole("button", { name: "Refresh" }).first().click();
      await row.getByText("In the wallet 30.00 USDC", { exact: false }).waitFor();
      await row.getByLabel("Amount in US dollars").fill("12");
      await row.getByRole("button", { name: "Add to the Venice balance" }).click();
      await row
        .getByText("This sends 12.00 USDC from the agent's wallet to Venice.", { exact: false })
        .waitFor();
      await screenshot(page, "venice-top-up-confirm");
      await row.getByRole("button", { name: "Send 12.00 USDC" }).click();
      await row.getByText("Added $12.00 to the Venice balance.").waitFor();
      await row.getByText("In the wallet 18.00 USDC", { exact: false }).waitFor();
    });
  });
});
