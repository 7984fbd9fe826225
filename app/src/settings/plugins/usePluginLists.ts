// Both lists of the section reload after every successful change of either.
import { useQueryClient } from "@tanstack/react-query";
import { useCallback } from "react";
import { agentSettingsKeys } from "../../agent/agentSettings";
import { skillKeys } from "../../agent/skills";

export function useReloadPluginLists(): () => Promise<void> {
  const client = useQueryClient();
  return useCallback(async () => {
    await Promise.all([
      client.invalidateQueries({ queryKey: agentSettingsKeys.plugins }),
      client.invalidateQueries({ queryKey: skillKeys.skills }),
    ]);
  }, [client]);
}

export const control =
  "rounded border border-neutral-700 bg-neutral-900 px-2 py-1 text-sm disabled:opacity-50";
