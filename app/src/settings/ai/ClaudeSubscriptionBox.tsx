// Using a Claude subscription with the agent's own engine, through Claude Code's sign-in.
import { useState } from "react";
import { aiProviders, useAccounts } from "../accounts";
import { EnginePanel, panelIdentity, type AgentEngine } from "../engines";
import { takeAccountOf } from "./accountActions";
import { buttonClass, noteClass } from "./ui";
import { messageOf } from "../../ui/errorMessage";

const provider = "claude-subscription";

export interface ClaudeStatus {
  data?: { loggedIn: boolean; subscription: boolean };
  error: Error | null;
}

export function ClaudeSubscriptionBox({
  claudeCode,
  status,
}: {
  claudeCode?: AgentEngine;
  status: ClaudeStatus;
}) {
  const { refresh } = useAccounts();
  const [failure, setFailure] = useState<string | null>(null);
  const ready = status.data?.loggedIn === true && status.data.subscription;
  const use = async () => {
    setFailure(null);
    try {
      await takeAccountOf(provider);
      await refresh();
    } catch (error) {
      setFailure(messageOf(error));
    }
  };
  return (
    <div className="flex flex-col gap-2 rounded border border-neutral-800 p-3 text-sm">
      <p>
        {"Claude subscription "}
        <small className="text-neutral-500">Experimental · this computer</small>
      </p>
      <p className={noteClass}>{aiProviders[provider].note}</p>
      {ready ? (
        <button type="button" className={`${buttonClass} self-start`} onClick={() => void use()}>
          Use Claude with the Quillmoor agent
        </button>
      ) : (
        <EnginePanel
          {...panelIdentity["claude-code"]}
          engine={claudeCode}
          model={null}
          onModel={() => {}}
          hideModel
        />
      )}
      {status.error && <p className="text-red-400">{status.error.message}</p>}
      {status.data?.loggedIn && !status.data.subscription && (
        <p className="text-amber-400">
          This login uses an API account. Sign out here, then sign in with your Claude subscription.
        </p>
      )}
      {failure && <p className="text-red-400">{failure}</p>}
    </div>
  );
}
