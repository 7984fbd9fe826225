// The composer's top line: the run's state and id, and what it has cost so far.
import { Swap } from "../ui/motionPresets";
import { sanitizeText } from "../ui/outsideText";
import { formatRunCost } from "./eventText";
import type { CostDigest } from "./runDigest";

const subscriptionCostTitle =
  "API-price estimate used for budget limits, not a subscription charge. Actual usage follows your Claude allowance and extra-usage settings. Cache is the share of prompt tokens served from the provider’s cache.";

export function statusText(state: string | null, installing: boolean): string {
  if (state === "queued" && installing) return "waiting for the packages";
  if (state === "interrupted") return "continuing after the restart";
  return state ?? "idle";
}

export function RunStatusLine({
  state,
  runId,
  installing,
  cost,
}: {
  state: string | null;
  runId: string | null;
  installing: boolean;
  cost: CostDigest;
}) {
  const status = sanitizeText(statusText(state, installing));
  return (
    <div className="flex items-center justify-between font-mono text-xs text-neutral-500">
      <span data-testid="run-status">
        <Swap id={status}>{status}</Swap>
        {runId && ` · ${sanitizeText(runId.slice(0, 8))}`}
      </span>
      <span
        title={
          cost.subscription
            ? subscriptionCostTitle
            : "Share of prompt tokens served from the provider's cache"
        }
      >
        {`${cost.subscription ? "est. " : ""}$${formatRunCost(cost.cost)}`}
        {cost.cacheShare !== null && ` · cache ${cost.cacheShare}%`}
      </span>
    </div>
  );
}
