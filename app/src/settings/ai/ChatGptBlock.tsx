// Signing in with a ChatGPT plan through the agent.
import { useQueryClient } from "@tanstack/react-query";
import { api } from "../../agent";
import { engineKeys } from "../../agent/engines";
import { openExternal } from "../../shell/opener";
import { aiProviders, useAccounts } from "../accounts";
import { takeAccountOf } from "./accountActions";
import {
  cancelChatGptSignIn,
  openSignInPage,
  startChatGptSignIn,
  switchToCode,
  useChatGptSignIn,
  type SignInMethod,
  type SignInSteps,
} from "./chatGptSignIn";
import { ErrorText } from "../../ui/ErrorText";
import { buttonClass, noteClass } from "./ui";

const provider = "openai-codex";

/** The agent calls and page effects of a sign-in started from here. */
export function useSignInSteps(): SignInSteps {
  const client = useQueryClient();
  const { refresh } = useAccounts();
  return {
    status: () => api.auth.status(provider),
    login: (method) => api.auth.login(provider, method),
    open: openExternal,
    finish: () => takeAccountOf(provider),
    settle: () => {
      void refresh();
      void client.invalidateQueries({ queryKey: engineKeys.auth(provider) });
    },
  };
}

export function useStartSignIn(): (method: SignInMethod) => void {
  const steps = useSignInSteps();
  return (method) => void startChatGptSignIn(method, steps);
}

export function ChatGptBlock({ hasChatGpt, otherAccounts }: { hasChatGpt: boolean; otherAccounts: boolean }) {
  const signIn = useChatGptSignIn();
  const steps = useSignInSteps();
  const start = useStartSignIn();
  const cancel = () => api.auth.cancel(provider);
  const flow = signIn.flow;
  const page = flow?.url ?? flow?.verificationUri;

  if (hasChatGpt && !signIn.running && !signIn.error) return null;
  return (
    <div className="flex flex-col gap-2 rounded border border-neutral-800 p-3 text-sm">
      {signIn.running ? (
        <>
          {flow?.userCode ? (
            <p>
              {"Enter this code on the page that opened: "}
              <code className="rounded bg-neutral-800 px-1 font-mono">{flow.userCode}</code>
            </p>
          ) : (
            <p>Finish signing in in the browser window that just opened. This page updates by itself.</p>
          )}
          <div className="flex flex-wrap gap-2">
            {page && (
              <button type="button" className={buttonClass} onClick={() => void openSignInPage(steps, page)}>
                Open the sign-in page again
              </button>
            )}
            <ErrorText error={signIn.openError} inline />
            {!flow?.userCode && (
              <button type="button" className={buttonClass} onClick={() => void switchToCode(steps, cancel)}>
                Not working? Use a code instead
              </button>
            )}
            <button type="button" className={buttonClass} onClick={() => void cancelChatGptSignIn(cancel)}>
              Cancel
            </button>
          </div>
        </>
      ) : (
        <>
          <button type="button" className={`${buttonClass} self-start`} onClick={() => start("browser")}>
            {otherAccounts ? "Also sign in with ChatGPT" : "Sign in with ChatGPT"}
          </button>
          {!hasChatGpt && <p className={noteClass}>{aiProviders[provider].note}</p>}
        </>
      )}
      {signIn.error && <p className="text-red-400">{`Sign-in did not finish: ${signIn.error}`}</p>}
    </div>
  );
}
