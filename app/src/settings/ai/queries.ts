// The cached agent readings of the AI section; the project page reads the same `models` and
// `engines` keys.
import { type QueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { api } from "../../agent";
import { engineKeys, type Engine } from "../../agent/engines";
import type { AiAccount } from "../accounts";

const tenMinutes = 600_000;
export const flowPollMs = 1_500;

const anyFlowRunning = (engines: Engine[] | undefined) =>
  (engines ?? []).some((engine) => engine.flow?.status === "running");

export function useEngines() {
  return useQuery({
    queryKey: engineKeys.engines,
    queryFn: () => api.engines(),
    refetchInterval: (query) => (anyFlowRunning(query.state.data) ? flowPollMs : false),
  });
}

/** The node address is sent only for Routstr; for the others the list does not depend on it. */
export const modelNode = (account: Pick<AiAccount, "provider" | "baseUrl">): string | undefined =>
  account.provider === "routstr" && account.baseUrl ? account.baseUrl : undefined;

export function useProviderModels(provider: string, node?: string, enabled = true) {
  return useQuery({
    queryKey: engineKeys.models(provider, node ?? ""),
    queryFn: () => api.models(provider, false, node),
    staleTime: tenMinutes,
    enabled: enabled && provider !== "",
    retry: false,
  });
}

export function useHostedAgent() {
  return useQuery({
    queryKey: engineKeys.hostedAgent,
    queryFn: () => api.hostedAgent(),
    staleTime: tenMinutes,
    retry: false,
  });
}

export function useClaudeSubscriptionStatus(claudeCode: Engine | undefined) {
  const flowStatus = claudeCode?.flow?.status ?? "";
  return useQuery({
    queryKey: engineKeys.claudeSubscriptionStatus(flowStatus),
    queryFn: () => api.claudeSubscriptionStatus(),
    refetchInterval: flowStatus === "running" ? flowPollMs : false,
    retry: false,
  });
}

export function useChatGptStatus(enabled: boolean) {
  return useQuery({
    queryKey: engineKeys.auth("openai-codex"),
    queryFn: () => api.auth.status("openai-codex"),
    enabled,
    retry: false,
  });
}

/**
 * Asks the agent for fresh engines and every cached model list, each with its node, then has the
 * hosted agent and Claude's status read again.
 */
export async function refreshModelLists(client: QueryClient): Promise<void> {
  client.setQueryData(engineKeys.engines, await api.engines(true));
  // A query kept for no account at all (an empty provider) is no provider's list.
  const lists = client
    .getQueryCache()
    .findAll({ queryKey: engineKeys.allModels })
    .filter((query) => typeof query.queryKey[1] === "string" && query.queryKey[1] !== "");
  await Promise.all(
    lists.map(async (query) => {
      const [, provider, node] = query.queryKey as [string, string, string | undefined];
      client.setQueryData(query.queryKey, await api.models(provider, true, node ? node : undefined));
    }),
  );
  await client.invalidateQueries({ queryKey: engineKeys.hostedAgent });
  await client.invalidateQueries({ queryKey: engineKeys.allClaudeSubscriptionStatus });
}
