// One engine to choose as the agent's default; the chosen card shows its body.
import type { ReactNode } from "react";
import type { EngineBadge } from "../engines";
import { ErrorText } from "../../ui/ErrorText";
import { StatusBadge } from "./statusBadge";

export function EngineCard({
  id,
  title,
  badge,
  description,
  chosen,
  onChoose,
  error = null,
  children,
}: {
  id: string;
  title: string;
  badge: EngineBadge;
  description: string;
  chosen: boolean;
  onChoose: () => void;
  /** The failure of choosing this engine or its model. */
  error?: string | null;
  children?: ReactNode;
}) {
  return (
    <div
      data-testid={`engine-card-${id}`}
      className={`flex flex-col gap-2 rounded-md border p-3 ${chosen ? "border-sky-700" : "border-neutral-800"}`}
    >
      <label className="flex cursor-pointer items-center gap-2">
        <input type="radio" name="default-engine" value={id} checked={chosen} onChange={onChoose} />
        <span className="font-medium">{title}</span>
        <StatusBadge {...badge} />
      </label>
      <p className="text-sm text-neutral-400">{description}</p>
      <ErrorText error={error} />
      {chosen && children}
    </div>
  );
}
