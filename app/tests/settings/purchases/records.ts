// Purchase records for the tests: a paid one by default, any member replaced by the overrides.
import { readPaymentRecord, type PaymentRecord } from "../../../src/agent/payments";

let next = 0;

export function paymentSource(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  next += 1;
  return {
    id: `pay-${next}`,
    at: "2026-12-01T10:00:00.000Z",
    decision: { outcome: "paid", by: "dial", reason: "within the budget", asked: false, dial: "balanced" },
    price: { usd: 0.01, asset: "USDC", network: "base", payTo: "0xpay" },
    service: { host: "search.example", url: "https://search.example/q", method: "GET" },
    need: "needs fresh results",
    request: "find the news",
    projectId: "p1",
    runId: "run-1",
    budget: { runBeforeUsd: 0, perRunUsd: 1, dayBeforeUsd: 0, perDayUsd: 5 },
    ...overrides,
  };
}

export function payment(overrides: Record<string, unknown> = {}): PaymentRecord {
  return readPaymentRecord(paymentSource(overrides))!;
}

export const priced = (usd: number, more: Record<string, unknown> = {}, outcome = "paid") =>
  payment({
    price: { usd, asset: "USDC", network: "base", payTo: "0xpay" },
    decision: { outcome, by: "dial", reason: "r", asked: false, dial: "fast" },
    ...more,
  });
