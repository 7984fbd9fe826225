// One AI account of the agent's own engine: its state, its model and its buttons.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { api } from "../../agent";
import { engineKeys } from "../../agent/engines";
import { accountStore, aiProviders, providerOf, useAccounts, type AiAccount } from "../accounts";
import { ModelPicker, modelPriceText, priceUnit } from "../models";
import { RoutstrBalance } from "../routstr";
import { VeniceBalance, VeniceWallet } from "../venice";
import { useStartSignIn } from "./ChatGptBlock";
import { HostedModelInfo } from "./HostedAgent";
import { modelNode, useProviderModels } from "./queries";
import { buttonClass, noteClass } from "./ui";
import { ErrorText } from "../../ui/ErrorText";
import { useAction } from "../../ui/useAction";

export interface AccountRowProps {
  account: AiAccount;
  active: boolean;
  onlyAccount: boolean;
  expired: boolean;
}

function titleOf(account: AiAccount, expired: boolean): string {
  if (expired) return `${account.provider === "openai-codex" ? "ChatGPT" : "Claude"} sign-in is needed`;
  const provider = providerOf(account.provider);
  if (!provider) return account.label ?? account.provider;
  const auth = provider.auth;
  if (account.provider === "claude-subscription") return "Claude subscription · Quillmoor agent";
  if (account.provider === "openai-codex") return "Signed in with ChatGPT";
  if (auth === "wallet") return "Venice, paid from the agent's hot wallet";
  if (auth === "lightning") return "Routstr, paid with bitcoin";
  if (account.provider === "quillmoor") return "Quillmoor agent, paid in Credits";
  return `${account.label ?? account.provider} — key saved`;
}

const removeWarnings: Record<string, { text: string; button: string }> = {
  wallet: {
    text: "Removing this deletes the wallet's key from this computer. USDC still in the wallet and what is left of its Venice balance can then never be reached. Save the key first (below) if anything is left.",
    button: "Remove the wallet",
  },
  lightning: {
    text: "Removing this deletes the key of the balance from this computer. What is still at the node can then never be reached. Take it out first (Withdraw, below) if anything is left.",
    button: "Remove the balance",
  },
};

const frames = {
  expired: "border-amber-700 bg-amber-950/30",
  active: "border-emerald-700 bg-emerald-950/20",
  plain: "border-neutral-800",
};

export function AccountRow({ account, active, onlyAccount, expired }: AccountRowProps) {
  const client = useQueryClient();
  const { refresh } = useAccounts();
  const startSignIn = useStartSignIn();
  const [confirming, setConfirming] = useState(false);
  const provider = providerOf(account.provider);
  const chatGpt = account.provider === "openai-codex";
  const warning = provider ? removeWarnings[provider.auth] : undefined;

  const remove = useAction(async () => {
    if (chatGpt) await api.auth.logout("openai-codex").catch(() => {});
    await accountStore.remove(account.id);
    await refresh();
    if (chatGpt) await client.invalidateQueries({ queryKey: engineKeys.auth("openai-codex") });
  });
  const activate = useAction(async () => {
    await accountStore.setActive(account.id);
    await refresh();
  });
  const frame = expired ? "expired" : active ? "active" : "plain";

  return (
    <div
      data-testid="account-row"
      className={`flex flex-col gap-2 rounded border p-3 text-sm ${frames[frame]}`}
    >
      <div className="flex flex-wrap items-center gap-2">
        <span aria-hidden="true" className={expired ? "text-amber-400" : "text-emerald-400"}>
          {expired ? "⚠" : active ? "✓" : ""}
        </span>
        <span className="font-medium">{titleOf(account, expired)}</span>
        {active && !onlyAccount && !expired && (
          <span className="rounded bg-emerald-900 px-1 text-xs text-emerald-200">in use</span>
        )}
        <span className="flex-1" />
        {expired && chatGpt && (
          <button type="button" className={buttonClass} onClick={() => startSignIn("browser")}>
            Sign in again
          </button>
        )}
        {provider && !onlyAccount && !expired && !active && (
          <button
            type="button"
            className={buttonClass}
            disabled={activate.busy}
            onClick={() => void activate.run()}
          >
            Use this
          </button>
        )}
        <button
          type="button"
          className={buttonClass}
          disabled={remove.busy}
          onClick={() => (warning ? setConfirming(true) : void remove.run())}
        >
          {chatGpt ? "Sign out" : "Remove"}
        </button>
      </div>
      <ErrorText error={activate.error ?? remove.error} />
      {confirming && warning && (
        <div role="alert" className="flex flex-col gap-2 rounded border border-amber-700 p-2">
          <p>{warning.text}</p>
          <div className="flex gap-2">
            <button
              type="button"
              className={buttonClass}
              disabled={remove.busy}
              onClick={() => void remove.run()}
            >
              {warning.button}
            </button>
            <button type="button" className={buttonClass} onClick={() => setConfirming(false)}>
              Keep it
            </button>
          </div>
        </div>
      )}
      {/* An account of a provider this version does not know shows its label and "Remove" only. */}
      {provider && <AccountDetails account={account} expired={expired} />}
    </div>
  );
}

function AccountDetails({ account, expired }: { account: AiAccount; expired: boolean }) {
  const auth = providerOf(account.provider)?.auth;
  return (
    <>
      {account.provider === "claude-subscription" && (
        <p className={noteClass}>{aiProviders["claude-subscription"].note}</p>
      )}
      {account.provider === "quillmoor" && <HostedModelInfo modelId={account.modelId} />}
      {auth === "wallet" && <VeniceWallet accountId={account.id} />}
      {account.provider === "venice" && <VeniceBalance accountId={account.id} />}
      {auth === "lightning" && account.baseUrl && (
        <RoutstrBalance accountId={account.id} node={account.baseUrl} />
      )}
      {!expired && <AccountModel account={account} />}
    </>
  );
}

function AccountModel({ account }: { account: AiAccount }) {
  const { refresh } = useAccounts();
  const choose = useAction(async (modelId: string) => {
    await accountStore.setModel(account.id, modelId);
    await refresh();
  });
  const models = useProviderModels(account.provider, modelNode(account)).data ?? [];
  const unit = priceUnit(account.provider);
  const chosen = models.find((model) => model.id === account.modelId);
  const price = chosen && modelPriceText(chosen, unit);
  const showPrice = account.provider !== "quillmoor" && account.provider !== "claude-subscription";
  return (
    <div className="flex flex-wrap items-center gap-2">
      <span>Model</span>
      {models.length > 0 ? (
        <ModelPicker
          value={account.modelId}
          models={models}
          unit={unit}
          onChange={(modelId) => void choose.run(modelId)}
        />
      ) : (
        <span className="font-mono">
          {account.modelId}
          {account.baseUrl ? ` @ ${account.baseUrl}` : ""}
        </span>
      )}
      {showPrice && price && (
        <span className="text-neutral-400" title={price.title}>
          {`${price.text} per million tokens`}
        </span>
      )}
      <ErrorText error={choose.error} />
    </div>
  );
}
