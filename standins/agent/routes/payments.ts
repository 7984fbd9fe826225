// Endpoints of the spending rails: Routstr nodes, the Venice wallet, the user's services, the
// catalogue and the purchase log; the test control paths that pay invoices and fund wallets; and
// the purchases of `[buy]` runs. No body is logged: keys and tokens travel in them.
import { badRequest, optionalText, text, type Router } from "../../lib/http.ts";
import { teamPolicyPublicKey } from "../../lib/team-policy-key.ts";
import type { AgentContext } from "../context.ts";
import type { AgentOptions } from "../options.ts";
import { buyForRun } from "../payments/buy-run.ts";
import { catalogSearch, hostOf, Ledger, type VendorState } from "../payments/ledger.ts";
import { Routstr, routstrNodes } from "../payments/routstr.ts";
import { veniceBalance, Wallets } from "../payments/wallets.ts";

function number(value: unknown, name: string): number {
  if (typeof value !== "number" || !Number.isFinite(value)) throw badRequest(`${name} must be a number`);
  return value;
}

function vendorState(value: unknown): VendorState | null {
  if (value === null || value === "approved" || value === "blocked") return value;
  throw badRequest("state must be approved, blocked or null");
}

export function paymentRoutes(router: Router, ctx: AgentContext, options: AgentOptions): void {
  const wallets = new Wallets(ctx.stateDir);
  const routstr = new Routstr(ctx.stateDir);
  const ledger = new Ledger(ctx.stateDir);
  const teamPublicKey = options.teamPolicyPublicKey ?? teamPolicyPublicKey;

  ctx.runStartHooks.push((runId, body, projectId) =>
    buyForRun(
      { ledger, wallets, teamPublicKey, emit: (id, event) => ctx.runs.get(id).append(event as never) },
      runId,
      body,
      projectId,
    ),
  );

  router.get("/routstr/nodes", () => ({ nodes: routstrNodes }));
  router.post("/routstr/node", async ({ json }) => routstr.lookup(text((await json()).node, "node")));
  router.post("/routstr/confidential", async ({ json }) =>
    routstr.confidential(text((await json()).node, "node")),
  );
  router.post("/routstr/invoice", async ({ json }) => {
    const body = await json();
    return routstr.invoice(text(body.node, "node"), number(body.sats, "sats"), optionalText(body.key, "key"));
  });
  router.post("/routstr/invoice/status", async ({ json }) => {
    const body = await json();
    return routstr.status(text(body.node, "node"), text(body.id, "id"), optionalText(body.key, "key"));
  });
  router.post("/routstr/balance", async ({ json }) => {
    const body = await json();
    return routstr.balance(text(body.node, "node"), text(body.key, "key"));
  });
  router.post("/routstr/withdraw", async ({ json }) => {
    const body = await json();
    const address = optionalText(body.lightningAddress, "lightningAddress")?.trim();
    return routstr.withdraw(text(body.node, "node"), text(body.key, "key"), address || undefined);
  });

  router.post("/venice/wallet", () => wallets.create());
  router.post("/venice/wallet/status", async ({ json }) => wallets.status(text((await json()).key, "key")));
  router.post("/venice/balance", async ({ json }) => veniceBalance(text((await json()).key, "key")));
  router.post("/venice/wallet/top-up", async ({ json }) => {
    const body = await json();
    return wallets.topUp(text(body.key, "key"), number(body.usd, "usd"));
  });

  router.get("/payments/vendors", async () => ({ vendors: await ledger.vendors() }));
  router.put("/payments/vendors", async ({ json }) => {
    const body = await json();
    const host = text(body.host, "host");
    const payTo = catalogSearch(host).find(
      (service) => hostOf(service.url) === host.trim().toLowerCase(),
    )?.payTo;
    return { vendors: await ledger.setVendor(host, vendorState(body.state), payTo ? [payTo] : []) };
  });
  router.get("/payments/services", ({ query }) => ({
    services: catalogSearch(query.get("q") ?? "").map(({ payTo: _payTo, ...service }) => service),
  }));
  router.get("/payments", async ({ query }) => {
    const days = Number(query.get("days") ?? 30);
    if (!Number.isInteger(days) || days < 1) throw badRequest("days must be a whole number above 0");
    return { payments: await ledger.payments(days) };
  });

  router.post("/control/venice/deposit", async ({ json }) => {
    const body = await json();
    await wallets.deposit(text(body.address, "address"), number(body.usdc, "usdc"));
  });
  router.post("/control/routstr/pay", async ({ json }) =>
    routstr.pay(text((await json()).invoice, "invoice")),
  );
  router.post("/control/payments", async ({ json }) => {
    const body = await json();
    if (body.minimumTopUpUsd !== undefined)
      wallets.settings.minimumTopUpUsd =
        body.minimumTopUpUsd === null ? null : number(body.minimumTopUpUsd, "minimumTopUpUsd");
    if (typeof body.balanceUnreadable === "boolean")
      wallets.settings.balanceUnreadable = body.balanceUnreadable;
    if (typeof body.paidWithoutKey === "boolean") routstr.settings.paidWithoutKey = body.paidWithoutKey;
    if (body.confidential !== undefined) {
      const offer = body.confidential as { host?: unknown; nodePubkey?: unknown } | null;
      routstr.settings.confidential =
        offer === null
          ? null
          : { host: text(offer.host, "host"), nodePubkey: text(offer.nodePubkey, "nodePubkey") };
    }
  });
}
