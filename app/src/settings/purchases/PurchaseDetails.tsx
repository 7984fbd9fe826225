// The full details of one purchase record. Every text of the record came from outside: it is shown
// as text only.
import type { PaymentRecord } from "../../agent/payments";
import { count, money } from "../format";
import { spendingDials } from "../spending/spendingRecord";
import { agentOf, deciderLabels } from "./purchaseLog";

function decidedBy(record: PaymentRecord): string {
  const { decision } = record;
  let text = `${deciderLabels[decision.by] ?? decision.by}: ${decision.reason}`;
  if (decision.autonomous) text += " · on its own, without asking";
  if (decision.asked) {
    text += " · you were asked";
    if (decision.approved !== undefined) text += decision.approved ? " and said yes" : " and said no";
  }
  return text;
}

function judgeLine(judge: NonNullable<PaymentRecord["decision"]["judge"]>): string {
  const answers = Object.entries(judge.answers)
    .map(([name, value]) => `${name.replaceAll("_", " ")} ${String(value)}`)
    .join(" · ");
  return `${judge.provider}, ${judge.source} confidence, ${judge.latencyMs ?? 0} ms: ${answers}`;
}

function settingLine(record: PaymentRecord): string {
  const dial =
    spendingDials.find((candidate) => candidate.id === record.decision.dial)?.label ?? record.decision.dial;
  const { budget } = record;
  return `${dial} · budget before: ${money(budget.runBeforeUsd)} of ${money(budget.perRunUsd)} this request, ${money(
    budget.dayBeforeUsd,
  )} of ${money(budget.perDayUsd)} that day`;
}

function serviceLine(record: PaymentRecord): string {
  const { service } = record;
  let text = `${service.method} ${service.url}`;
  if (service.payers30d !== undefined) text += ` · ${service.payers30d} payers in 30 days`;
  if (service.firstTime) text += " · first time";
  return text;
}

function paymentLine(record: PaymentRecord): string {
  const { price } = record;
  const tx = price.tx ? ` · ${price.tx}` : "";
  return `${price.usd} ${price.asset} (${money(price.usd)}) on ${price.network} to ${price.payTo}${tx}`;
}

export function PurchaseDetails({ record, project }: { record: PaymentRecord; project: string }) {
  const when = new Date(record.at);
  const rows: [string, string][] = [
    ["When", `${Number.isNaN(when.getTime()) ? "" : when.toLocaleString()} (${record.at})`],
    ["For the request", record.request],
    ["The agent's reason", record.need],
  ];
  if (record.considered !== undefined) rows.push(["Also considered", record.considered]);
  rows.push(["Decided by", decidedBy(record)]);
  if (record.decision.judge) rows.push(["The judge", judgeLine(record.decision.judge)]);
  rows.push(["Setting", settingLine(record)]);
  rows.push(["Service", serviceLine(record)]);
  rows.push(["Agent", `${agentOf(record)} · ${project}`]);
  if (record.result) {
    const { status, ms, bytes } = record.result;
    rows.push([
      "Outcome",
      `answered ${status || "nothing"} in ${(ms / 1000).toFixed(1)} s, ${count(bytes)} characters`,
    ]);
  }
  rows.push(["Payment", paymentLine(record)]);
  return (
    <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 px-2 pb-2 text-xs">
      {rows.map(([label, value]) => (
        <div key={label} className="contents">
          <dt className="text-neutral-500">{label}</dt>
          <dd className="break-words whitespace-pre-wrap">
            {value}
            {label === "Service" && record.service.description !== undefined && (
              <span className="block text-neutral-400">{record.service.description}</span>
            )}
          </dd>
        </div>
      ))}
    </dl>
  );
}
