// What every run of the project has cost, once there is a run.
import { useQuery } from "@tanstack/react-query";
import { api } from "../agent";
import { usageKeys } from "../agent/usage";

export function ProjectCost({ projectId }: { projectId: string }) {
  const usage = useQuery({
    queryKey: usageKeys.usage(projectId),
    queryFn: () => api.usage(projectId),
    refetchInterval: 15_000,
  });
  const runCount = usage.data?.runs.length ?? 0;
  if (runCount === 0) return null;
  return (
    <span className="font-mono text-xs text-neutral-500" title="Cost of every run in this project">
      {`$${usage.data!.total.costUsd.toFixed(2)} · ${runCount} runs`}
    </span>
  );
}
