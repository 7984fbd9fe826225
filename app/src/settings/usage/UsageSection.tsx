// The "Usage" section: tokens and cost of every run on this machine, and what was paid in crypto.
import { useQuery } from "../../ui/queries";
import { Link } from "@tanstack/react-router";
import { memo, useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { api, type CryptoUsageEntry, type UsageReport } from "../../agent";
import { projectKeys } from "../../agent/projects";
import { Swap } from "../../ui/motionPresets";
import { downloadText } from "../exports";
import { usageReportQuery } from "./usageQuery";
import { useAnswerWait } from "./useAnswerWait";
import { cacheHitText, coinText, costText, cryptoTime, dollarText, tokenCount } from "./numberForms";
import {
  cryptoFileName,
  cryptoTotals,
  cryptoUsageCsv,
  projectName,
  runCounts,
  usageCsv,
  usageFileName,
  type ProjectNames,
} from "./usageRecords";

const shownEntries = 200;

/**
 * How many rows the table's body can show in the window below its head, each at least as tall as
 * the head's row: every row when the table has not been laid out (nothing to measure).
 */
function rowsReachingWindow(table: HTMLTableElement): number {
  const head = table.tHead?.getBoundingClientRect();
  if (!head || head.height <= 0) return Infinity;
  return Math.max(0, Math.ceil((window.innerHeight - head.bottom) / head.height));
}

/**
 * How many rows of the table to draw now, and the ref that measures the table: in the first paint
 * the rows that reach into the window, measured as the table is attached, before the paint; all of
 * them from the frame after.
 */
function useRowsInViewFirst(rows: number): [number, (table: HTMLTableElement | null) => void] {
  const [drawn, setDrawn] = useState<number | "all" | undefined>(undefined);
  const measure = useCallback((table: HTMLTableElement | null) => {
    if (table) setDrawn((current) => current ?? rowsReachingWindow(table));
  }, []);
  const waiting = typeof drawn === "number" && drawn < rows;
  useEffect(() => {
    if (!waiting) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // A task queued from a frame callback runs once that frame has been painted.
    const frame = requestAnimationFrame(() => (timer = setTimeout(() => setDrawn("all"))));
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [waiting]);
  return [drawn === "all" ? rows : Math.min(drawn ?? 0, rows), measure];
}

function Tile({ label, value }: { label: string; value: string }) {
  return (
    <div className="rounded border border-neutral-800 px-3 py-2">
      <div className="text-xs text-neutral-500">{label}</div>
      <div className="font-mono text-lg">{value}</div>
    </div>
  );
}

const cell = "px-2 py-1 text-left";

function Table({
  columns,
  tableRef,
  children,
}: {
  columns: string[];
  tableRef?: (table: HTMLTableElement | null) => void;
  children: ReactNode;
}) {
  return (
    <table ref={tableRef} className="text-sm">
      <thead className="text-neutral-500">
        <tr>
          {columns.map((column) => (
            <th key={column} className={cell}>
              {column}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>{children}</tbody>
    </table>
  );
}

// Each panel renders again only when what it shows changes: the report, or the project names once
// the list arrives.
const RunsPanel = memo(function RunsPanel({ report, names }: { report: UsageReport; names: ProjectNames }) {
  const counts = useMemo(() => runCounts(report.runs), [report.runs]);
  return (
    <div className="flex flex-col gap-3">
      <div className="grid grid-cols-4 gap-2">
        <Tile label="cost" value={costText(report.total.costUsd)} />
        <Tile label="input" value={tokenCount(report.total.input)} />
        <Tile label="output" value={tokenCount(report.total.output)} />
        <Tile label="cache hit" value={cacheHitText(report.cacheHitRate)} />
      </div>
      <Table columns={["model", "runs", "input", "output", "cache hit", "cost"]}>
        {report.runs.length === 0 ? (
          <tr>
            <td className={cell} colSpan={6}>
              No runs yet.
            </td>
          </tr>
        ) : (
          report.byModel.map((entry) => (
            <tr key={entry.model}>
              <td className={cell}>{entry.model}</td>
              <td className={cell}>{counts.get(entry.model) ?? 0}</td>
              <td className={cell}>{tokenCount(entry.input)}</td>
              <td className={cell}>{tokenCount(entry.output)}</td>
              <td className={cell}>{cacheHitText(entry.cacheHitRate)}</td>
              <td className={cell}>{costText(entry.costUsd)}</td>
            </tr>
          ))
        )}
      </Table>
      {report.runs.length > 0 && (
        <button
          type="button"
          className="self-start rounded border border-neutral-700 px-3 py-1 text-sm"
          onClick={() => downloadText(usageCsv(report, names), usageFileName, "text/csv")}
        >
          Save every run as CSV
        </button>
      )}
    </div>
  );
});

function entryWhat(entry: CryptoUsageEntry, names: ProjectNames): string {
  if (entry.kind === "top-up") return "Balance filled";
  const project = projectName(names, entry.projectId);
  return `${entry.model ?? "A request"}${project === "" ? "" : ` · ${project}`}`;
}

const CryptoPanel = memo(function CryptoPanel({
  entries,
  names,
}: {
  entries: readonly CryptoUsageEntry[];
  names: ProjectNames;
}) {
  const totals = useMemo(() => cryptoTotals(entries), [entries]);
  const [rows, table] = useRowsInViewFirst(Math.min(entries.length, shownEntries));
  return (
    <section className="flex flex-col gap-3">
      <h3 className="flex items-center gap-2 font-semibold">
        Paid in crypto{" "}
        <span className="rounded-full border border-neutral-600 px-2 text-xs">experimental</span>
      </h3>
      <p className="text-sm text-neutral-400">
        AI paid for with crypto: requests answered by Venice from the agent&apos;s wallet (USDC) and by
        Routstr nodes (bitcoin), and each time you filled such a balance. The coin amount is shown beside the
        dollars it stood for at that moment, with the time, as your accountant will want it. This list is kept
        on this computer only. What the agent bought from other services is under{" "}
        <Link to="/settings" search={{ section: "purchases" }} className="underline">
          Agent purchases
        </Link>
        .
      </p>
      {entries.length === 0 ? (
        <p className="text-sm">Nothing yet.</p>
      ) : (
        <>
          <div className="grid grid-cols-3 gap-2">
            <Tile label="used for AI, in dollars" value={dollarText(totals.usd)} />
            <Tile label="used for AI, bitcoin" value={coinText("BTC", totals.btc)} />
            <Tile label="used for AI, USDC" value={coinText("USDC", totals.usdc)} />
          </div>
          <Table columns={["When", "What", "Paid to", "Crypto", "Dollars"]} tableRef={table}>
            {entries.slice(0, rows).map((entry, index) => (
              <tr key={index}>
                <td className={cell} title={entry.at}>
                  {cryptoTime(entry.at)}
                </td>
                <td className={cell}>{entryWhat(entry, names)}</td>
                <td className={cell}>{entry.provider === "venice" ? "Venice" : entry.where}</td>
                <td className={cell}>{coinText(entry.asset, entry.amount)}</td>
                <td className={cell}>{dollarText(entry.usd)}</td>
              </tr>
            ))}
          </Table>
          <button
            type="button"
            className="self-start rounded border border-neutral-700 px-3 py-1 text-sm"
            onClick={() => downloadText(cryptoUsageCsv(entries, names), cryptoFileName, "text/csv")}
          >
            Save as CSV
          </button>
        </>
      )}
    </section>
  );
});

const noEntries: readonly CryptoUsageEntry[] = [];

export function UsageSection() {
  const usage = useQuery(usageReportQuery);
  const projects = useQuery({
    queryKey: projectKeys.projects,
    queryFn: api.projects.list,
    staleTime: 60_000,
  });
  const names: ProjectNames = useMemo(
    () => new Map((projects.data ?? []).map((project) => [project.id, project.name])),
    [projects.data],
  );
  const report = usage.data;
  // The screen draws while the report is on its way: a quick one then shows at once, without "…"
  // fading out before it.
  const waiting = useAnswerWait(report === undefined && usage.isFetching);
  return (
    <section className="flex flex-col gap-6">
      <div className="flex flex-col gap-3">
        <h2 className="text-lg font-semibold">Usage</h2>
        <p className="text-sm text-neutral-400">
          Tokens and cost reported by the model provider, Claude Code or Codex, summed over every run on this
          machine: API keys, subscriptions and crypto alike. Cache reads are the part of the prompt that was
          served from the provider&apos;s cache.
        </p>
        {!waiting && (
          <Swap id={report ? "loaded" : "loading"} as="div">
            {report ? <RunsPanel report={report} names={names} /> : "…"}
          </Swap>
        )}
      </div>
      {report && <CryptoPanel entries={report.crypto ?? noEntries} names={names} />}
    </section>
  );
}
