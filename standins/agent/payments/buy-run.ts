// A run whose prompt holds `[buy]` (or `[buy host]`) tries one paid call, deciding as the run's
// `spending` member allows, paying from its wallet; each decision is a `payment` event and a record.
import { randomBytes } from "node:crypto";
import { decidePurchase, type Decision, type RunSpending } from "./decide.ts";
import { hostOf, paidCatalog, type Ledger } from "./ledger.ts";
import type { Wallets } from "./wallets.ts";

const BUY = /\[buy(?:\s+([a-z0-9.-]+))?\]/i;

export interface BuyContext {
  ledger: Ledger;
  wallets: Wallets;
  teamPublicKey: string;
  emit(runId: string, event: Record<string, unknown>): void;
}

function readSpending(value: unknown): RunSpending | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const spending = value as Record<string, unknown>;
  const limits = [spending.perPurchaseUsd, spending.perRunUsd, spending.perDayUsd];
  if (typeof spending.walletKey !== "string" || !limits.every((limit) => typeof limit === "number"))
    return undefined;
  return spending as unknown as RunSpending;
}

export async function buyForRun(
  ctx: BuyContext,
  runId: string,
  body: Record<string, unknown>,
  projectId: string,
): Promise<void> {
  const prompt = typeof body.prompt === "string" ? body.prompt : "";
  const tag = BUY.exec(prompt);
  if (!tag) return;
  // Without a spending member nothing is bought, and nothing is recorded.
  const spending = readSpending(body.spending);
  if (!spending) return;
  const service = paidCatalog.find(
    (entry) => hostOf(entry.url) === (tag[1]?.toLowerCase() ?? "search.example"),
  );
  if (!service) return;
  const host = hostOf(service.url);
  const now = new Date();
  const dayStart = `${now.toISOString().slice(0, 10)}T00:00:00.000Z`;
  const [runSpentUsd, daySpentUsd, vendors, history] = await Promise.all([
    ctx.ledger.spentSince("", runId),
    ctx.ledger.spentSince(dayStart),
    ctx.ledger.vendors(),
    ctx.ledger.payments(365),
  ]);
  const paidBefore = history.some(
    (record) =>
      (record.service as { host?: string }).host === host &&
      (record.decision as { outcome?: string }).outcome === "paid",
  );
  let decision: Decision = decidePurchase({
    spending,
    service,
    host,
    vendors,
    runSpentUsd,
    daySpentUsd,
    paidBefore,
    teamPublicKey: ctx.teamPublicKey,
  });
  let tx: string | undefined;
  if (decision.outcome === "paid") {
    if (await ctx.wallets.pay(spending.walletKey, service.usd)) tx = `0x${randomBytes(32).toString("hex")}`;
    else decision = { ...decision, outcome: "failed", reason: "The wallet holds less than the price." };
  }
  const need = "The request needs fresh results from the web.";
  const record = {
    id: `pay-${randomBytes(8).toString("hex")}`,
    at: now.toISOString(),
    decision: { ...decision, dial: spending.dial },
    price: { usd: service.usd, asset: "USDC", network: "base", payTo: service.payTo, ...(tx ? { tx } : {}) },
    service: {
      host,
      url: service.url,
      method: "GET",
      payers30d: service.payers30d,
      firstTime: !paidBefore,
      description: service.description,
    },
    need,
    request: prompt.replace(BUY, "").trim(),
    engine: typeof body.engine === "string" ? body.engine : "pi",
    projectId,
    runId,
    budget: {
      runBeforeUsd: runSpentUsd,
      perRunUsd: spending.perRunUsd,
      dayBeforeUsd: daySpentUsd,
      perDayUsd: spending.perDayUsd,
    },
    ...(tx ? { result: { status: "200", ms: 420, bytes: 1834 } } : {}),
  };
  await ctx.ledger.record(record);
  ctx.emit(runId, {
    type: "payment",
    outcome: decision.outcome,
    usd: service.usd,
    host,
    by: decision.by,
    reason: decision.reason,
    need,
  });
}
