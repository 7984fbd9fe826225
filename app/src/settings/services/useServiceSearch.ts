// The services that can be connected, by search text; each text's answer is kept for 5 minutes.
import { useQuery } from "../../ui/queries";
import { connectApi } from "../../hosted/webApi";

export const serviceSearchKey = (text: string) => ["hosted", "connect", "apps", text] as const;

export function useServiceSearch(text: string, enabled: boolean) {
  return useQuery({
    queryKey: serviceSearchKey(text),
    queryFn: () => connectApi.apps(text),
    enabled,
    staleTime: 300_000,
    retry: false,
  });
}
