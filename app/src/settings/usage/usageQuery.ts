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
