// The settings section "Agent purchases": what the agent paid for and was refused, with the reason
// for each, for a chosen period, with totals, a chart, top lists and exports of what is shown.
import { useQuery } from "../../ui/queries";
import { Download } from "lucide-react";
import { useMemo, useState } from "react";
import { api } from "../../agent";
import { paymentKeys } from "../../agent/payments";
import { projectKeys } from "../../agent/projects";
import { downloadText } from "../exports";
import { money } from "../format";
import { DayChart, Tiles, TopList } from "./PurchaseCharts";
import { PurchaseDetails } from "./PurchaseDetails";
import { purchasesCsv, purchasesCsvName, purchasesJson, purchasesJsonName } from "./purchaseExports";
import {
  filterChoices,
  listedRecords,
  noFilter,
  outcomeLabels,
  paidPerDay,
  projectName,
  purchaseTotals,
  shownRecords,
  topLists,
  type OutcomeFilter,
  type PurchaseFilter,
} from "./purchaseLog";
import { SectionLink } from "./SectionLink";

const periods: [number, string][] = [
  [1, "today"],
  [7, "7 days"],
  [30, "30 days"],
  [365, "a year"],
];
const outcomes: [OutcomeFilter, string][] = [
  ["all", "paid and not made"],
  ["paid", "paid"],
  ["not", "not made"],
];
const toneClass = { green: "text-emerald-400", amber: "text-amber-400", red: "text-red-400" };
const control = "rounded border border-neutral-700 bg-neutral-900 px-2 py-1 text-sm";

const shortTime = (at: string) =>
  new Date(at).toLocaleString(undefined, {
    month: "short",
    day: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });

export function AgentPurchasesSection() {
  const [days, setDays] = useState(30);
  const [filter, setFilter] = useState<PurchaseFilter>(noFilter);
  const [open, setOpen] = useState<string | null>(null);
  const payments = useQuery({
    queryKey: paymentKeys.payments(days),
    queryFn: async () => (await api.payments(days)).payments,
    refetchInterval: 20_000,
    retry: false,
  });
  const projects = useQuery({
    queryKey: projectKeys.projects,
    queryFn: api.projects.list,
    staleTime: 60_000,
  });
  const names = useMemo(
    () => new Map((projects.data ?? []).map((project) => [project.id, project.name])),
    [projects.data],
  );
  const records = useMemo(() => payments.data ?? [], [payments.data]);
  const shown = useMemo(() => shownRecords(records, filter), [records, filter]);
  const choices = useMemo(() => filterChoices(records), [records]);
  const totals = purchaseTotals(shown);
  const lists = useMemo(() => topLists(shown, names), [shown, names]);
  const change = (part: Partial<PurchaseFilter>) => setFilter((current) => ({ ...current, ...part }));
  const nameOf = (projectId: string) =>
    projectId === "" ? "no project" : (names.get(projectId) ?? projectId);

  return (
    <section className="flex flex-col gap-3">
      <h2 className="flex items-center gap-2 text-lg font-semibold">
        Agent purchases{" "}
        <span className="rounded bg-neutral-800 px-1.5 text-xs font-normal">experimental</span>
      </h2>
      <p className="text-sm text-neutral-400">
        What the agent paid outside services for, and what it was refused, with the reason for each. The
        record is kept on this computer and sent nowhere. The limits and the wallet are under{" "}
        <SectionLink section="spending">Agent spending</SectionLink>.
      </p>
      <div className="flex flex-wrap items-center gap-2">
        <select
          aria-label="Period"
          className={control}
          value={days}
          onChange={(e) => setDays(Number(e.target.value))}
        >
          {periods.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        <select
          aria-label="Outcome"
          className={control}
          value={filter.outcome}
          onChange={(e) => change({ outcome: e.target.value as OutcomeFilter })}
        >
          {outcomes.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        <select
          aria-label="Project"
          className={control}
          value={filter.projectId ?? "\u0000every"}
          onChange={(e) => change({ projectId: e.target.value === "\u0000every" ? null : e.target.value })}
        >
          <option value={"\u0000every"}>every project</option>
          {choices.projects.map((id) => (
            <option key={id} value={id}>
              {nameOf(id)}
            </option>
          ))}
        </select>
        <select
          aria-label="Service"
          className={control}
          value={filter.host ?? "\u0000every"}
          onChange={(e) => change({ host: e.target.value === "\u0000every" ? null : e.target.value })}
        >
          <option value={"\u0000every"}>every service</option>
          {choices.hosts.map((host) => (
            <option key={host} value={host}>
              {host}
            </option>
          ))}
        </select>
        {shown.length > 0 && (
          <>
            <button
              type="button"
              className={control}
              onClick={() => downloadText(purchasesCsv(shown, names), purchasesCsvName, "text/csv")}
            >
              <Download size={14} className="mr-1 inline" />
              CSV
            </button>
            <button
              type="button"
              className={control}
              onClick={() => downloadText(purchasesJson(shown), purchasesJsonName, "application/json")}
            >
              <Download size={14} className="mr-1 inline" />
              JSON
            </button>
          </>
        )}
      </div>
      <Tiles totals={totals} />
      <DayChart days={paidPerDay(shown)} />
      <div className="grid grid-cols-2 gap-4">
        {lists.map((list) => (
          <TopList
            key={list.title}
            title={list.title}
            groups={list.groups}
            onPick={list.picksHost ? (host) => change({ host }) : undefined}
          />
        ))}
      </div>
      {records.length === 0 && (
        <p className="text-sm text-neutral-400">
          Nothing yet. Every purchase the agent makes, and every one it is refused, will be listed here with
          its reason.
        </p>
      )}
      <ul className="flex flex-col divide-y divide-neutral-800">
        {listedRecords(shown).map((record, index) => {
          const key = `${record.id}-${index}`;
          const label = outcomeLabels[record.decision.outcome] ?? {
            label: record.decision.outcome,
            tone: "amber" as const,
          };
          const project = projectName(record, names);
          return (
            <li key={key}>
              <button
                type="button"
                aria-expanded={open === key}
                className="flex w-full flex-col gap-0.5 px-2 py-1 text-left text-sm"
                onClick={() => setOpen((current) => (current === key ? null : key))}
              >
                <span className="flex flex-wrap gap-2">
                  <span className={toneClass[label.tone]}>{label.label}</span>
                  <span>{money(record.price.usd)}</span>
                  <span>{record.service.host}</span>
                  <span className="text-neutral-400">{project}</span>
                  <span className="text-neutral-500">{shortTime(record.at)}</span>
                </span>
                <span className="text-xs text-neutral-400">{record.need}</span>
              </button>
              {open === key && <PurchaseDetails record={record} project={project} />}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
