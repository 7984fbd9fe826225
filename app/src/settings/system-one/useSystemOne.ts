// The judge list and mode as the settings read them.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { systemOneStore } from "./systemOneStore";

export const systemOneKeys = {
  list: ["system-one"] as const,
  mode: ["system-one-mode"] as const,
};

export function useSystemOne() {
  const client = useQueryClient();
  const list = useQuery({ queryKey: systemOneKeys.list, queryFn: systemOneStore.list });
  const mode = useQuery({ queryKey: systemOneKeys.mode, queryFn: systemOneStore.getMode });
  return {
    providers: list.data ?? [],
    loaded: list.isSuccess,
    mode: mode.data ?? "assist",
    refresh: () =>
      Promise.all([
        client.invalidateQueries({ queryKey: systemOneKeys.list }),
        client.invalidateQueries({ queryKey: systemOneKeys.mode }),
      ]),
  };
}
