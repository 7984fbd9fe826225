// What every run of the project has cost, once there is a run.
import { useQuery } from "@tanstack/react-query";
import { api } from "../agent";
import { runKeys } from "../agent/runs";
import { usageKeys } from "../agent/usage";

/** "$0.05 · 1 run": the runs counted are all of them, not only those that reported usage. */
export function projectCostText(costUsd: number, runCount: number): string {
  return `$${costUsd.toFixed(2)} · ${runCount} ${runCount === 1 ? "run" : "runs"}`;
}

export function ProjectCost({ projectId }: { projectId: string }) {
  const usage = useQuery({
    queryKey: usageKeys.usage(projectId),
    queryFn: () => api.usage(projectId),
    refetchInterval: 15_000,
  });
  // The same list the agent panel reads, so a new run counts as soon as it starts.
  const runs = useQuery({ queryKey: runKeys.runs(projectId), queryFn: () => api.runs.list(projectId) });
  const runCount = Math.max(runs.data?.length ?? 0, usage.data?.runs.length ?? 0);
  if (runCount === 0 || !usage.data) return null;
  return (
    <span className="font-mono text-xs text-neutral-500" title="Cost of every run in this project">
      {projectCostText(usage.data.total.costUsd, runCount)}
    </span>
  );
}
