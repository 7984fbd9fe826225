// The tiles, the daily chart and the top lists of the shown purchase records.
import { money } from "../format";
import { barPercent, type DayBar, type Group, type PurchaseTotals } from "./purchaseLog";

export function Tiles({ totals }: { totals: PurchaseTotals }) {
  const tiles: [string, string][] = [
    [money(totals.paidUsd), "paid"],
    [String(totals.purchases), "purchases"],
    [String(totals.notMade), "not made"],
    [String(totals.services), "services paid"],
    [String(totals.withoutAsking), "without asking"],
  ];
  return (
    <div className="grid grid-cols-5 gap-2">
      {tiles.map(([value, label]) => (
        <div key={label} className="rounded border border-neutral-800 p-2 text-center">
          <div className="text-lg font-semibold">{value}</div>
          <div className="text-xs text-neutral-400">{label}</div>
        </div>
      ))}
    </div>
  );
}

export function DayChart({ days }: { days: DayBar[] }) {
  if (days.length < 2) return null;
  const largest = Math.max(...days.map((day) => day.usd));
  return (
    <figure className="flex flex-col gap-1">
      <figcaption className="text-sm">Paid per day</figcaption>
      <div
        role="img"
        aria-label={`Paid per day, ${days.length} days, most ${money(largest)}`}
        className="flex h-24 items-end gap-0.5"
      >
        {days.map((day) => (
          <div
            key={day.key}
            title={`${day.key}: ${money(day.usd)} in ${day.count}`}
            className="flex-1 bg-emerald-600"
            style={{ height: `${day.percent}%` }}
          />
        ))}
      </div>
      <div className="flex justify-between text-xs text-neutral-500">
        <span>{days[0].key}</span>
        <span>{days[days.length - 1].key}</span>
      </div>
    </figure>
  );
}

export function TopList({
  title,
  groups,
  onPick,
}: {
  title: string;
  groups: Group[];
  onPick?: (key: string) => void;
}) {
  const shown = groups.slice(0, 6);
  const largest = Math.max(0, ...shown.map((group) => group.usd));
  return (
    <div className="flex flex-col gap-1">
      <h4 className="text-sm font-medium">{title}</h4>
      {shown.length === 0 && <p className="text-xs text-neutral-500">Nothing paid.</p>}
      {shown.map((group) => {
        const row = (
          <>
            <span className="flex justify-between gap-2 text-xs">
              <span className="truncate">{group.key}</span>
              <span>
                {group.count} · {money(group.usd)}
              </span>
            </span>
            <span
              className="block h-1 bg-sky-700"
              style={{ width: `${barPercent(group.usd, largest, 2)}%` }}
            />
          </>
        );
        return onPick ? (
          <button key={group.key} type="button" className="text-left" onClick={() => onPick(group.key)}>
            {row}
          </button>
        ) : (
          <div key={group.key}>{row}</div>
        );
      })}
    </div>
  );
}
