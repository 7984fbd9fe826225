// The spending rails' own work: the CSV of 5,000 purchase records, and the run's spending member
// with the team's rule answered in 50 ms through a vault bridge that answers each call in 2 ms.
import "./env";
import { performance } from "node:perf_hooks";
import { readPaymentRecord, type PaymentRecord } from "../../app/src/agent/payments";
import { hostedClient } from "../../app/src/hosted/hostedClient";
import { webApi } from "../../app/src/hosted/webApi";
import { purchasesCsv } from "../../app/src/settings/purchases/purchaseExports";
import {
  filterChoices,
  paidPerDay,
  purchaseTotals,
  shownRecords,
  topLists,
} from "../../app/src/settings/purchases/purchaseLog";
import { spendingSettings } from "../../app/src/settings/spending";

const bridgeMs = 2;
const teamMs = 50;
const rounds = 30;
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const secrets = new Map<string, string>();
Object.assign(globalThis, { window: globalThis });
(globalThis as unknown as { __QUILLMOOR__: unknown }).__QUILLMOOR__ = {
  async invoke(cmd: string, args: { name: string; value?: string }) {
    await sleep(bridgeMs);
    if (cmd === "secret_get") return secrets.get(args.name) ?? null;
    if (cmd === "secret_set") secrets.set(args.name, args.value ?? "");
    if (cmd === "secret_delete") secrets.delete(args.name);
    return null;
  },
  listen: () => () => {},
  emit: async () => {},
  channel: (onmessage: unknown) => ({ id: 1, onmessage }),
};

function records(count: number): PaymentRecord[] {
  return Array.from({ length: count }, (_, index) =>
    readPaymentRecord({
      id: `pay-${index}`,
      at: new Date(Date.UTC(2026, 11, 1 + (index % 30), index % 24)).toISOString(),
      decision: {
        outcome: index % 4 === 0 ? "refused" : "paid",
        by: "dial",
        reason: `reason, "quoted" ${index}`,
        asked: index % 3 === 0,
        dial: "balanced",
        judge: { provider: "tarn", source: "model", answers: { worth_it: "yes" } },
      },
      price: { usd: (index % 50) / 1000, asset: "USDC", network: "base", payTo: "0xpay", tx: `0x${index}` },
      service: { host: `s${index % 40}.example`, url: `https://s${index % 40}.example/q`, method: "GET" },
      need: "needs fresh results\nfrom the web",
      request: "=find the news",
      projectId: `p${index % 12}`,
      runId: `run-${index % 300}`,
      budget: { runBeforeUsd: 0, perRunUsd: 1, dayBeforeUsd: 0, perDayUsd: 5 },
    })!,
  );
}

async function timed(run: () => unknown): Promise<{ median: number; worst: number }> {
  await run();
  const times: number[] = [];
  for (let round = 0; round < rounds; round++) {
    const start = performance.now();
    await run();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], worst: times[times.length - 1] };
}

const report = (name: string, target: number, { median, worst }: { median: number; worst: number }) =>
  console.log(
    `${name}: median ${median.toFixed(1)} ms, worst ${worst.toFixed(1)} ms (target under ${target} ms) ${median < target ? "ok" : "OVER"}`,
  );

const log = records(5000);
const names = new Map(Array.from({ length: 12 }, (_, index) => [`p${index}`, `Project ${index}`]));
report("purchasesCsv of 5,000 records", 50, await timed(() => purchasesCsv(log, names)));
report(
  "a filter change's figures over 5,000 records (without drawing)",
  50,
  await timed(() => {
    const shown = shownRecords(log, { outcome: "paid", projectId: null, host: null });
    return [purchaseTotals(shown), paidPerDay(shown), topLists(shown, names), filterChoices(log)];
  }),
);

secrets.set("spending.settings", JSON.stringify({ enabled: true, dial: "balanced", autonomous: true }));
secrets.set("spending.wallet.key", `0x${"ab".repeat(32)}`);
hostedClient.auth.getSession = (async () => ({ data: { session: { access_token: "bench" } } })) as never;
webApi.team.spending = async () => {
  await sleep(teamMs);
  return { policy: { mode: "open", vendors: [] }, signed: "{}", sig: "sig" } as never;
};
report(
  "forRun with a 50 ms team answer through a 2 ms bridge",
  80,
  await timed(() => spendingSettings.forRun()),
);
