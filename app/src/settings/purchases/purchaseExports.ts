// The two exports of the shown purchase records: CSV of chosen fields, and the agent's own records.
import type { PaymentRecord } from "../../agent/payments";
import { csvText } from "../exports";
import { projectName } from "./purchaseLog";

export const purchasesCsvName = "quillmoor-agent-purchases.csv";
export const purchasesJsonName = "quillmoor-agent-purchases.json";

const header = [
  "when",
  "outcome",
  "usd",
  "paid in",
  "amount",
  "network",
  "service",
  "decided by",
  "reason",
  "asked",
  "need",
  "request",
  "considered",
  "engine",
  "model",
  "project",
  "run",
  "judge",
  "judge answers",
  "transaction",
  "paid to",
];

function csvRow(record: PaymentRecord, names: ReadonlyMap<string, string>): unknown[] {
  const judge = record.decision.judge;
  return [
    record.at,
    record.decision.outcome,
    record.price.usd,
    record.price.asset,
    record.price.usd,
    record.price.network,
    record.service.url,
    record.decision.by,
    record.decision.reason,
    record.decision.asked ? "yes" : "no",
    record.need,
    record.request,
    record.considered ?? "",
    record.engine ?? "",
    record.model ?? "",
    projectName(record, names),
    record.runId,
    judge?.provider ?? "",
    judge === undefined ? "" : JSON.stringify(judge.answers),
    record.price.tx ?? "",
    record.price.payTo,
  ];
}

export function purchasesCsv(records: readonly PaymentRecord[], names: ReadonlyMap<string, string>): string {
  return csvText([header, ...records.map((record) => csvRow(record, names))]);
}

export function purchasesJson(records: readonly PaymentRecord[]): string {
  return JSON.stringify(
    records.map((record) => record.source),
    null,
    2,
  );
}
