// The page's one query cache, with the library's defaults.
import { QueryClient } from "@tanstack/react-query";
import { refetchHealthOnNewAddress } from "./agentHealth";

export let queryClient: QueryClient;

export function createQueryClient(): QueryClient {
  queryClient = new QueryClient();
  refetchHealthOnNewAddress(queryClient);
  return queryClient;
}
