import { beforeAll, describe, expect, it } from "vitest";
import { installFakeBridge } from "../../support/fakeBridge";
import { expectRequest, json, stubFetch } from "../../support/fakeFetch";
import { api, setAgentConnection } from "../../../src/agent";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0123456789abcdef".repeat(4) });
});

describe("spending rail requests", () => {
  it.each<[string, () => Promise<unknown>, string, unknown]>([
    ["nodes", () => api.routstr.nodes(), "GET /routstr/nodes", undefined],
    ["nodes again", () => api.routstr.nodes(true), "GET /routstr/nodes?refresh=1", undefined],
    ["node", () => api.routstr.node("n.example"), "POST /routstr/node", { node: "n.example" }],
    ["confidential", () => api.routstr.confidential("n"), "POST /routstr/confidential", { node: "n" }],
    [
      "first invoice sends no key",
      () => api.routstr.invoice("n", 5000),
      "POST /routstr/invoice",
      {
        node: "n",
        sats: 5000,
      },
    ],
    [
      "invoice for a balance",
      () => api.routstr.invoice("n", 100, "k"),
      "POST /routstr/invoice",
      {
        node: "n",
        sats: 100,
        key: "k",
      },
    ],
    [
      "status",
      () => api.routstr.status("n", "i1", undefined, 5000),
      "POST /routstr/invoice/status",
      {
        node: "n",
        id: "i1",
        sats: 5000,
      },
    ],
    ["balance", () => api.routstr.balance("n", "k"), "POST /routstr/balance", { node: "n", key: "k" }],
    [
      "withdraw as a token",
      () => api.routstr.withdraw("n", "k"),
      "POST /routstr/withdraw",
      {
        node: "n",
        key: "k",
      },
    ],
    [
      "withdraw to an address",
      () => api.routstr.withdraw("n", "k", "me@ln.example"),
      "POST /routstr/withdraw",
      {
        node: "n",
        key: "k",
        lightningAddress: "me@ln.example",
      },
    ],
    ["wallet status", () => api.venice.status("w"), "POST /venice/wallet/status", { key: "w" }],
    ["venice balance", () => api.venice.balance("v"), "POST /venice/balance", { key: "v" }],
    ["top-up", () => api.venice.topUp("w", 12.5), "POST /venice/wallet/top-up", { key: "w", usd: 12.5 }],
    ["vendors", () => api.vendors(), "GET /payments/vendors", undefined],
    [
      "remove a vendor",
      () => api.setVendor("api.example", null),
      "PUT /payments/vendors",
      {
        host: "api.example",
        state: null,
      },
    ],
    [
      "services",
      () => api.paidServices("web search&x"),
      "GET /payments/services?q=web%20search%26x",
      undefined,
    ],
    ["payments without days asks for 30", () => api.payments(), "GET /payments?days=30", undefined],
    ["payments of a year", () => api.payments(365), "GET /payments?days=365", undefined],
  ])("%s", async (_case, call, request, body) => {
    const calls = stubFetch(() => json({ key: "w" }));
    await call();
    expectRequest(calls, request, body);
  });

  it("makes a wallet with no body and fails when no key comes back", async () => {
    const calls = stubFetch(() => json({ key: "secret" }));
    await expect(api.venice.newWallet()).resolves.toEqual({ key: "secret" });
    expectRequest(calls, "POST /venice/wallet", undefined);
    stubFetch(() => json({}));
    await expect(api.venice.newWallet()).rejects.toThrow("did not answer with a wallet key");
  });

  it("keeps only vendors with a host and a known state", async () => {
    stubFetch(() =>
      json({
        vendors: [
          { host: "a.example", state: "approved", payTo: ["0xabc", 4] },
          { host: "b.example", state: "maybe" },
          { state: "blocked" },
        ],
      }),
    );
    expect((await api.vendors()).vendors).toEqual([
      { host: "a.example", state: "approved", payTo: ["0xabc"] },
    ]);
  });

  it("reads a payment record by type and keeps the agent's record for the export", async () => {
    const raw = {
      id: "p1",
      at: "2026-12-01T10:00:00Z",
      price: { usd: "1" },
      decision: { outcome: "paid" },
      extra: 1,
    };
    stubFetch(() => json({ payments: [raw, "not a record"] }));
    const [record, ...rest] = (await api.payments()).payments;
    expect(rest).toEqual([]);
    expect(record.price.usd).toBe(0);
    expect(record.decision.outcome).toBe("paid");
    expect(record.source).toEqual(raw);
  });

  it("reads a wallet status with an unknown balance as null", async () => {
    stubFetch(() => json({ address: "0x1", usdc: "12", venice: null }));
    expect(await api.venice.status("w")).toEqual({ address: "0x1", usdc: null, venice: null });
  });
});
