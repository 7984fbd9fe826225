// Lightning balances at Routstr nodes against the stand-in agent: the first invoice and its QR
// code, a restart while it waits, the paid invoice becoming the active account, adding to the
// balance, both kinds of withdrawal and confidential mode.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { eventually, screenshot, usePageAndAgent } from "../support/index.mjs";
import { decodeQr } from "../support/qr.mjs";
import { control, withSection } from "./settingsPage.mjs";

const timeout = 180_000;
const servers = usePageAndAgent();
const node = "https://routstr.example";

async function chooseRoutstr(page) {
  const form = page.getByText("Use an API key, or pay with crypto");
  await form.waitFor();
  await page.getByLabel("Provider").selectOption("routstr");
  await page.getByLabel("Node").waitFor();
}

async function payPending(secret) {
  const pending = JSON.parse(await secret("routstr.pending"));
  await control(servers.agent, "/control/routstr/pay", { invoice: pending.bolt11 });
  return pending;
}

describe("Routstr balances", () => {
  it(
    "a first invoice: QR, restart while it waits, paid into one active account on pi",
    { timeout },
    async () => {
      let pendingText;
      await withSection(servers, "ai", {}, async ({ page, secret }) => {
        await chooseRoutstr(page);
        await page.getByText("about 450 sats in and 1,800 out, per million tokens").waitFor();
        await page.getByRole("button", { name: "Get an invoice" }).click();
        await page.getByText("Pay 5,000 sats to start a balance at Routstr Example").waitFor();
        pendingText = await secret("routstr.pending");
        const pending = JSON.parse(pendingText);
        assert.equal(pending.node, node);
        assert.equal(pending.model, "qwen3-coder");
        const qr = page.getByRole("img", { name: "The invoice as a QR code" });
        assert.equal(await decodeQr(qr), `lightning:${pending.bolt11}`);
        assert.equal(await page.getByRole("button", { name: "Get an invoice" }).isDisabled(), true);
        await page.getByText("One invoice is waiting above.").waitFor();
        await screenshot(page, "routstr-pending-invoice");
      });

      // The application starts again with only the vault: the card takes up polling.
      await withSection(
        servers,
        "ai",
        { secrets: { "routstr.pending": pendingText } },
        async ({ page, secret }) => {
          await page.getByText("Pay 5,000 sats to start a balance at Routstr Example").waitFor();
          await payPending(secret);
          await eventually(
            async () => (await secret("routstr.pending")) === null,
            "the paid invoice is dropped",
          );
          const rows = page.getByTestId("account-row");
          await rows.first().getByText("Balance 5,000 sats").waitFor();
          assert.equal(await rows.count(), 1);
          const [account] = JSON.parse(await secret("accounts.index"));
          assert.equal(account.provider, "routstr");
          assert.equal(account.baseUrl, node);
          assert.equal(account.modelId, "qwen3-coder");
          assert.equal(await secret("accounts.active"), account.id);
          assert.equal(await secret("engine.active"), "pi");
          await screenshot(page, "routstr-balance");
        },
      );
    },
  );

  it(
    "adding, withdrawing as a token and to an address, the last withdrawal, confidential mode",
    { timeout },
    async () => {
      await control(servers.agent, "/control/payments", {
        confidential: { host: "enclave.routstr.example", nodePubkey: "npub1standinnodekey" },
      });
      let vault;
      let token;
      await withSection(servers, "ai", {}, async ({ page, secret }) => {
        await chooseRoutstr(page);
        await page.getByLabel("Node").selectOption("https://sats.example");
        await page.getByRole("button", { name: "Get an invoice" }).click();
        await page.getByText("Pay 5,000 sats to start a balance at Sats Node").waitFor();
        await payPending(secret);
        const row = page.getByTestId("account-row").first();
        await row.getByText("Balance 5,000 sats").waitFor();

        // Adding to the balance.
        await row.getByLabel("Amount in sats").fill("1000");
        await row.getByRole("button", { name: "Get an invoice" }).click();
        await page.getByText("Pay 1,000 sats to add to your balance at sats.example").waitFor();
        await payPending(secret);
        await row.getByText("Balance 6,000 sats").waitFor();
        assert.equal(JSON.parse(await secret("accounts.index")).length, 1);

        // Withdrawing as a Cashu token.
        await row.getByRole("button", { name: "Withdraw what is left" }).click();
        await row.getByRole("button", { name: "Withdraw", exact: true }).click();
        await row.getByText("This empties the balance at the node.").waitFor();
        await row.getByRole("button", { name: "Withdraw 6,000 sats" }).click();
        await row.getByText("6,000 sats taken out as a Cashu token.", { exact: false }).waitFor();
        token = await row.locator("pre").textContent();
        assert.match(token, /^cashuA/);
        await row.getByText("Balance 0 sats").waitFor();
        await screenshot(page, "routstr-withdrawn-token");

        // Confidential mode pins the node's offer.
        // The box follows the stored pin, so it turns once the account is saved.
        await row.getByRole("checkbox", { name: /Confidential mode/ }).click();
        const pinned = row.getByTitle("npub1standinnodekey");
        await pinned.waitFor();
        assert.equal(await pinned.textContent(), "npub1standin…odekey");
        const [account] = JSON.parse(await secret("accounts.index"));
        assert.deepEqual(account.confidential, {
          nodePubkey: "npub1standinnodekey",
          host: "enclave.routstr.example",
        });
        const names = ["accounts.index", "accounts.active", "engine.active", `account.${account.id}.key`];
        vault = Object.fromEntries(await Promise.all(names.map(async (name) => [name, await secret(name)])));
      });

      await control(servers.agent, "/control/payments", {
        confidential: { host: "moved.routstr.example", nodePubkey: "npub1standinnodekey" },
      });
      await withSection(servers, "ai", { secrets: vault }, async ({ page, secret }) => {
        const row = page.getByTestId("account-row").first();
        await row.getByText("Balance 0 sats").waitFor();
        // The node's host changed: the old pin stays and the change is said.
        await row.getByText("The node now names a different key or provider", { exact: false }).waitFor();
        await row.getByText("The agent speaks to enclave.routstr.example itself", { exact: false }).waitFor();
        await screenshot(page, "routstr-confidential-changed");

        // At 0 the node hands the last token again.
        assert.equal(await row.getByRole("button", { name: "Withdraw what is left" }).count(), 0);
        await row.getByRole("button", { name: "Show the last withdrawal again" }).click();
        await row.getByText("0 sats taken out as a Cashu token.", { exact: false }).waitFor();
        assert.equal(await row.locator("pre").textContent(), token);

        // Withdrawing to a Lightning address.
        await row.getByLabel("Amount in sats").fill("1000");
        await row.getByRole("button", { name: "Get an invoice" }).click();
        await page.getByText("Pay 1,000 sats to add to your balance at sats.example").waitFor();
        await payPending(secret);
        await row.getByText("Balance 1,000 sats").waitFor();
        await row.getByRole("button", { name: "Withdraw what is left" }).click();
        await row.getByLabel("Lightning address").fill("me@wallet.example");
        await row.getByRole("button", { name: "Withdraw", exact: true }).click();
        await row.getByText("This empties the balance at the node and pays me@wallet.example.").waitFor();
        await row.getByRole("button", { name: "Withdraw 1,000 sats" }).click();
        await row.getByText("1,000 sats sent to me@wallet.example.").waitFor();
        await row.getByText("Balance 0 sats").waitFor();
        await screenshot(page, "routstr-withdrawn-address");
      });
    },
  );
});
