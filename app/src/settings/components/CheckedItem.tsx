// "ready" or "missing" beside a checked item of the components and native engines sections.
import type { ReactNode } from "react";
import { StatusBadge } from "../ai/statusBadge";

export function ReadyBadge({ ready }: { ready: boolean }) {
  return ready ? <StatusBadge tone="success" text="ready" /> : <StatusBadge tone="warning" text="missing" />;
}

/** A checked item: its name, its badge and what was found. */
export function CheckedItem({
  name,
  ready,
  children,
}: {
  name: string;
  ready: boolean | null;
  children?: ReactNode;
}) {
  return (
    <li className="flex flex-col gap-1 rounded border border-neutral-800 px-3 py-2">
      <div className="flex items-center gap-2 text-sm font-medium">
        {name} {ready !== null && <ReadyBadge ready={ready} />}
      </div>
      <div className="text-sm text-neutral-400">{children}</div>
    </li>
  );
}
