// The accounts of the agent's own engine, its sign-ins and the form to add one.
import { useAccounts, type AiAccount } from "../accounts";
import type { AgentEngine } from "../engines";
import { PendingInvoiceCard } from "../routstr";
import { AccountRow } from "./AccountRow";
import { AddAccountForm } from "./AddAccountForm";
import { ChatGptBlock } from "./ChatGptBlock";
import { useChatGptSignIn } from "./chatGptSignIn";
import { ClaudeSubscriptionBox } from "./ClaudeSubscriptionBox";
import { HostedAgentOffer } from "./HostedAgent";
import { useChatGptStatus, useClaudeSubscriptionStatus } from "./queries";

export function AccountsPanel({
  accounts,
  active,
  claudeCode,
}: {
  accounts: AiAccount[];
  active: string | null;
  claudeCode: AgentEngine | undefined;
}) {
  const has = (provider: string) => accounts.some((account) => account.provider === provider);
  const { refresh } = useAccounts();
  const signIn = useChatGptSignIn();
  const chatGpt = useChatGptStatus(has("openai-codex"));
  const claude = useClaudeSubscriptionStatus(claudeCode);
  const claudeReady = claude.data?.loggedIn === true && claude.data.subscription;

  const expired = (account: AiAccount) => {
    if (account.provider === "openai-codex") return chatGpt.data?.loggedIn === false && !signIn.running;
    if (account.provider === "claude-subscription") return claude.data !== undefined && !claudeReady;
    return false;
  };

  return (
    <div className="flex flex-col gap-3">
      {accounts.map((account) => (
        <AccountRow
          key={account.id}
          account={account}
          active={account.id === active}
          onlyAccount={accounts.length === 1}
          expired={expired(account)}
        />
      ))}
      <ChatGptBlock hasChatGpt={has("openai-codex")} otherAccounts={accounts.length > 0} />
      {(!has("claude-subscription") || !claudeReady) && (
        <ClaudeSubscriptionBox claudeCode={claudeCode} status={claude} />
      )}
      {!has("quillmoor") && <HostedAgentOffer />}
      <PendingInvoiceCard onChanged={() => void refresh()} />
      <AddAccountForm first={accounts.length === 0} />
    </div>
  );
}
