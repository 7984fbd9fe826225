// The one runner every team action goes through: the shared action runner, with the team read again
// after a success. Nothing is retried.
import { useQueryClient } from "@tanstack/react-query";
import { hostedKeys } from "../../hosted/queries";
import { useAction } from "../../ui/useAction";

export function useTeamAction() {
  const client = useQueryClient();
  const action = useAction(async (request: () => Promise<unknown>) => {
    await request();
    await client.invalidateQueries({ queryKey: hostedKeys.team });
  });
  return { run: action.run, running: action.busy, error: action.error };
}
