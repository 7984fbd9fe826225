// The welcome answers' state for the views: answered (once known), signed in, and saving.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { hostedKeys } from "../../hosted/queries";
import { useSession } from "../../hosted/useSession";
import { welcomeSurveyStore } from "./welcomeStore";

export function useWelcome() {
  const session = useSession();
  const signedIn = Boolean(session);
  const queryClient = useQueryClient();
  const done = useQuery({
    queryKey: hostedKeys.welcome(signedIn),
    queryFn: () => welcomeSurveyStore.done(signedIn),
    enabled: session !== undefined,
    staleTime: Infinity,
  });
  return {
    done: done.data,
    signedIn,
    async save(answers: unknown): Promise<void> {
      await welcomeSurveyStore.save(answers, signedIn);
      await queryClient.invalidateQueries({ queryKey: hostedKeys.welcomeAll });
    },
  };
}
