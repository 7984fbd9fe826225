// The spending rails of the agent stand-in: wallets, Routstr invoices and balances, the user's
// services, and the decisions of `[buy]` runs.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { signTeamPolicy, teamPolicyPublicKey } from "../lib/team-policy-key.ts";
import { decidePurchase, type PurchaseCase, type RunSpending } from "../agent/payments/decide.ts";
import { paidCatalog } from "../agent/payments/ledger.ts";
import { agentForFile, type TestAgent } from "./helpers.ts";

const agent: TestAgent = agentForFile();

const spending = (more: Partial<RunSpending> = {}): RunSpending => ({
  dial: "fast",
  perPurchaseUsd: 0.25,
  perRunUsd: 1,
  perDayUsd: 5,
  judge: "any",
  vendors: "open",
  walletKey: "k",
  ...more,
});

const search = paidCatalog[0];
const fresh = paidCatalog[3];
const team = (mode: string, vendors: { host: string; state: string }[]) => {
  const signed = JSON.stringify({ team: "t1", mode, vendors, at: 1 });
  return { signed, sig: signTeamPolicy(signed) };
};

describe("purchase decisions", () => {
  const base: PurchaseCase = {
    spending: spending(),
    service: search,
    host: "search.example",
    vendors: [],
    runSpentUsd: 0,
    daySpentUsd: 0,
    paidBefore: true,
    teamPublicKey: teamPolicyPublicKey,
  };
  const cases: [string, Partial<PurchaseCase>, string, string][] = [
    ["fast inside the limits pays", {}, "paid", "dial"],
    [
      "above one purchase asks, and nobody answers",
      { spending: spending({ perPurchaseUsd: 0.005 }) },
      "refused",
      "person",
    ],
    [
      "above one purchase on its own is refused",
      { spending: spending({ perPurchaseUsd: 0.005, autonomous: true }) },
      "refused",
      "limit",
    ],
    ["a run that used its budget", { runSpentUsd: 0.995 }, "refused", "limit"],
    ["a day that used its budget", { daySpentUsd: 4.999 }, "refused", "limit"],
    [
      "a blocked service",
      { vendors: [{ host: "search.example", state: "blocked", payTo: [] }] },
      "refused",
      "person",
    ],
    [
      "approved mode and not on the list",
      { spending: spending({ vendors: "approved" }) },
      "refused",
      "person",
    ],
    [
      "approved mode, on the list",
      {
        spending: spending({ vendors: "approved" }),
        vendors: [{ host: "search.example", state: "approved", payTo: [] }],
      },
      "paid",
      "dial",
    ],
    [
      "a service asking to be paid at another address asks again",
      { vendors: [{ host: "search.example", state: "approved", payTo: ["0xother"] }] },
      "refused",
      "person",
    ],
    [
      "the team approves only others",
      { spending: spending({ team: team("approved", []) }) },
      "refused",
      "limit",
    ],
    [
      "the team's approval is not overridden by the member's own block in open mode",
      {
        spending: spending({ team: team("open", [{ host: "search.example", state: "approved" }]) }),
        vendors: [{ host: "search.example", state: "blocked", payTo: [] }],
      },
      "paid",
      "dial",
    ],
    [
      "a team rule whose signature fails buys nothing",
      { spending: spending({ team: { ...team("open", []), sig: signTeamPolicy("something else") } }) },
      "refused",
      "limit",
    ],
    [
      "ask every time, nobody answers",
      { spending: spending({ dial: "ask", autonomous: true }) },
      "refused",
      "person",
    ],
    [
      "balanced asks for a new service",
      { spending: spending({ dial: "balanced" }), paidBefore: false },
      "refused",
      "person",
    ],
    [
      "balanced on its own pays a new service",
      { spending: spending({ dial: "balanced", autonomous: true }), paidBefore: false },
      "paid",
      "dial",
    ],
    [
      "on its own, fewer than three payers",
      { spending: spending({ autonomous: true }), service: fresh, host: "fresh.example" },
      "refused",
      "limit",
    ],
    [
      "save on its own without a judge",
      { spending: spending({ dial: "save", judge: "rules", autonomous: true }) },
      "refused",
      "dial",
    ],
  ];
  for (const [name, change, outcome, by] of cases) {
    test(name, () => {
      const decision = decidePurchase({ ...base, ...change });
      assert.deepEqual([decision.outcome, decision.by], [outcome, by], decision.reason);
    });
  }
});

describe("wallets", () => {
  test("a new wallet: address from the key, deposits by the control path, top-ups within minimum and balance", async () => {
    const { key } = (await agent.call("POST", "/venice/wallet")).body;
    assert.match(key, /^0x[0-9a-f]{64}$/);
    const first = (await agent.call("POST", "/venice/wallet/status", { key })).body;
    assert.match(first.address, /^0x[0-9a-f]{40}$/);
    assert.equal(first.usdc, 0);
    assert.equal(first.venice.minimumTopUpUsd, 5);
    await agent.call("POST", "/control/venice/deposit", { address: first.address, usdc: 20 });
    assert.equal(
      (await agent.call("POST", "/venice/wallet/top-up", { key, usd: 4 })).status,
      400,
      "under the minimum",
    );
    assert.equal(
      (await agent.call("POST", "/venice/wallet/top-up", { key, usd: 21 })).status,
      402,
      "more than it holds",
    );
    assert.deepEqual((await agent.call("POST", "/venice/wallet/top-up", { key, usd: 12.5 })).body, {
      paidUsd: 12.5,
    });
    const after = (await agent.call("POST", "/venice/wallet/status", { key })).body;
    assert.deepEqual([after.usdc, after.venice.balanceUsd], [7.5, 12.5]);
  });

  test("an unknown key is refused", async () => {
    assert.equal(
      (await agent.call("POST", "/venice/wallet/status", { key: `0x${"1".repeat(64)}` })).status,
      404,
    );
    assert.equal((await agent.call("POST", "/venice/wallet/status", { key: "nope" })).status, 400);
  });
});

describe("Routstr", () => {
  const node = "https://routstr.example";

  test("a first invoice: pending, paid by the control path, one key however often it is asked", async () => {
    const invoice = (await agent.call("POST", "/routstr/invoice", { node, sats: 5000 })).body;
    assert.match(invoice.bolt11, /^lnbc/);
    assert.equal(invoice.sats, 5000);
    assert.ok(Date.parse(invoice.expiresAt) > Date.now());
    const ask = () => agent.call("POST", "/routstr/invoice/status", { node, id: invoice.id, sats: 5000 });
    assert.deepEqual((await ask()).body, { state: "pending" });
    await agent.call("POST", "/control/routstr/pay", { invoice: invoice.bolt11 });
    const paid = (await ask()).body;
    assert.equal(paid.state, "paid");
    assert.equal((await ask()).body.key, paid.key);
    assert.deepEqual((await agent.call("POST", "/routstr/balance", { node, key: paid.key })).body, {
      sats: 5000,
      reservedSats: 0,
    });
  });

  test("adding to a balance, withdrawing as a token, then to an address, and at 0 the last token again", async () => {
    const first = (await agent.call("POST", "/routstr/invoice", { node, sats: 1000 })).body;
    await agent.call("POST", "/control/routstr/pay", { invoice: first.id });
    const { key } = (await agent.call("POST", "/routstr/invoice/status", { node, id: first.id, sats: 1000 }))
      .body;
    const more = (await agent.call("POST", "/routstr/invoice", { node, sats: 500, key })).body;
    await agent.call("POST", "/control/routstr/pay", { invoice: more.id });
    assert.equal(
      (await agent.call("POST", "/routstr/invoice/status", { node, id: more.id, key, sats: 500 })).body.key,
      undefined,
    );
    assert.equal((await agent.call("POST", "/routstr/balance", { node, key })).body.sats, 1500);
    const token = (await agent.call("POST", "/routstr/withdraw", { node, key })).body;
    assert.equal(token.sats, 1500);
    assert.match(token.token, /^cashuA/);
    assert.deepEqual((await agent.call("POST", "/routstr/withdraw", { node, key })).body, {
      sats: 0,
      token: token.token,
    });
  });

  for (const [sats, status] of [
    [99, 400],
    [100, 200],
    [2_000_000, 200],
    [2_000_001, 400],
    [150.5, 400],
  ] as const) {
    test(`an invoice of ${sats} sats answers ${status}`, async () => {
      assert.equal((await agent.call("POST", "/routstr/invoice", { node, sats })).status, status);
    });
  }

  test("the confidential offer follows the control setting", async () => {
    assert.equal(
      (await agent.call("POST", "/routstr/confidential", { node })).body.offer.host,
      "enclave.routstr.example",
    );
    await agent.call("POST", "/control/payments", {
      confidential: { host: "other.example", nodePubkey: "k2" },
    });
    assert.equal(
      (await agent.call("POST", "/routstr/confidential", { node })).body.offer.host,
      "other.example",
    );
    await agent.call("POST", "/control/payments", { confidential: null });
    assert.equal((await agent.call("POST", "/routstr/confidential", { node })).body.offer, null);
  });
});

describe("services and purchases", () => {
  test("the user's list: set, flip, remove; hosts trimmed and lower-cased", async () => {
    let vendors = (
      await agent.call("PUT", "/payments/vendors", { host: " Search.Example ", state: "approved" })
    ).body.vendors;
    assert.deepEqual(
      vendors.map((v: { host: string; state: string }) => [v.host, v.state]),
      [["search.example", "approved"]],
    );
    vendors = (await agent.call("PUT", "/payments/vendors", { host: "search.example", state: "blocked" }))
      .body.vendors;
    assert.equal(vendors.length, 1);
    vendors = (await agent.call("PUT", "/payments/vendors", { host: "search.example", state: null })).body
      .vendors;
    assert.deepEqual(vendors, []);
    assert.equal(
      (await agent.call("PUT", "/payments/vendors", { host: "a.example", state: "maybe" })).status,
      400,
    );
  });

  test("a [buy] run pays from the wallet and records the decision; without spending nothing is bought", async () => {
    const project = (await agent.call("POST", "/projects", { name: "Shop", template: "webxr" })).body;
    const { key } = (await agent.call("POST", "/venice/wallet")).body;
    const { address } = (await agent.call("POST", "/venice/wallet/status", { key })).body;
    await agent.call("POST", "/control/venice/deposit", { address, usdc: 1 });
    const before = (await agent.call("GET", "/payments?days=30")).body.payments.length;
    await agent.call("POST", "/runs", { prompt: "[buy] find the news", projectId: project.id });
    assert.equal((await agent.call("GET", "/payments?days=30")).body.payments.length, before);
    const run = (
      await agent.call("POST", "/runs", {
        prompt: "[buy] find the news",
        projectId: project.id,
        spending: { ...spending(), walletKey: key },
      })
    ).body;
    const [record] = (await agent.call("GET", "/payments?days=30")).body.payments;
    assert.equal(record.runId, run.runId);
    assert.equal(record.decision.outcome, "paid");
    assert.equal(record.price.usd, 0.01);
    assert.match(record.price.tx, /^0x/);
    assert.equal(record.request, "find the news");
    assert.equal((await agent.call("POST", "/venice/wallet/status", { key })).body.usdc, 0.99);
    const events = (await agent.call("GET", `/runs/${run.runId}`)).body.events;
    const payment = events.find((e: { event: { type: string } }) => e.event.type === "payment").event;
    assert.deepEqual([payment.outcome, payment.host, payment.usd], ["paid", "search.example", 0.01]);
  });
});
