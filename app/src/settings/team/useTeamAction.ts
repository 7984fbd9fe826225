// The one runner every team action goes through: one action at a time, the last error shown, and
// the team read again after a success. Nothing is retried.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { hostedKeys } from "../../hosted/queries";
import { messageOf } from "../../ui/errorMessage";

export function useTeamAction() {
  const client = useQueryClient();
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  async function run(action: () => Promise<unknown>): Promise<boolean> {
    setRunning(true);
    setError(null);
    try {
      await action();
      await client.invalidateQueries({ queryKey: hostedKeys.team });
      return true;
    } catch (failure) {
      setError(messageOf(failure));
      return false;
    } finally {
      setRunning(false);
    }
  }
  return { run, running, error };
}
