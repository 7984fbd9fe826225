// The components record shared by the section and the home notice: read once a second while the
// browser download runs. Changes answer the whole record, which replaces the cached one.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { api, readComponents, type ComponentsState } from "../../agent";
import { agentSettingsKeys } from "../../agent/agentSettings";
import { isDownloadRunning } from "./componentTexts";

export function useComponents() {
  return useQuery({
    queryKey: agentSettingsKeys.components,
    queryFn: async () => readComponents(await api.components.get()),
    refetchInterval: (query) => (isDownloadRunning(query.state.data?.browser.download) ? 1_000 : false),
  });
}

export function useComponentChange<T>(send: (argument: T) => Promise<unknown>) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: async (argument: T) => readComponents(await send(argument)),
    onSuccess: (record: ComponentsState) => client.setQueryData(agentSettingsKeys.components, record),
  });
}
