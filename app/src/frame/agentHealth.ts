// The agent health query that the launch gate and the home screen share.
import { queryOptions, type QueryClient } from "@tanstack/react-query";
import { api, onAgentAddress } from "../agent";
import { agentStateKeys } from "../agent/agentState";
import { agentConnectionWithin } from "../agent/connection";

/** How long the health check waits, in all, for the shell to announce the agent. */
export const agentAddressLimitMs = 15_000;

export const healthQueryOptions = queryOptions({
  queryKey: agentStateKeys.health,
  queryFn: async () => {
    // An agent that never announces its port must not hold the launch gate for ever.
    await agentConnectionWithin(agentAddressLimitMs);
    return (await api.health()) ?? null;
  },
  retry: 20,
  retryDelay: 500,
});

/** Asks the agent's health again when the shell announces an address after the check gave up. */
export function refetchHealthOnNewAddress(client: QueryClient): () => void {
  return onAgentAddress(() => {
    if (client.getQueryState(agentStateKeys.health)?.status === "error") {
      void client.invalidateQueries({ queryKey: agentStateKeys.health });
    }
  });
}
