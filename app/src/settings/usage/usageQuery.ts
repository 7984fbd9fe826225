// The usage report in the shared query cache: read by the section, and asked for by the settings
// route as soon as the section is chosen, while the screen's code is still loading.
import { queryOptions } from "@tanstack/react-query";
import { api } from "../../agent";
import { usageKeys } from "../../agent/usage";

export const usageReportQuery = queryOptions({
  queryKey: usageKeys.all,
  queryFn: () => api.usage(),
  staleTime: 10_000,
});

/**
 * How long the section waits for a report on its way before showing "…": long enough for a report
 * of tens of thousands of runs on a busy machine, so a quick one appears at once rather than after
 * "…" has faded out.
 */
export const usageWaitMs = 400;
