// Adding an account with an API key, a crypto wallet, a bitcoin balance or a custom endpoint.
import { useState } from "react";
import { api } from "../../agent";
import { OpenButton } from "../../ui/ExternalLink";
import { accountStore, aiProviders, providerOf, useAccounts } from "../accounts";
import { ollamaEndpoint } from "../accounts/providers";
import { ModelPicker, priceUnit } from "../models";
import { RoutstrSetup } from "../routstr";
import { useProviderModels } from "./queries";
import { buttonClass, fieldClass, noteClass } from "./ui";
import { messageOf } from "../../ui/errorMessage";

const hiddenKinds = new Set(["oauth", "session", "cli"]);
export const formProviders = Object.keys(aiProviders).filter((id) => !hiddenKinds.has(aiProviders[id].auth));

/** The user's choice, else the list's first model when the list lacks the provider's default, else the default. */
export function startingModel(chosen: string | null, list: { id: string }[], defaultModel: string): string {
  if (chosen !== null) return chosen;
  if (list.length > 0 && !list.some((model) => model.id === defaultModel)) return list[0].id;
  return defaultModel;
}

function keyStatement(auth: string): string {
  const subject =
    auth === "wallet"
      ? "The wallet's key is"
      : auth === "lightning"
        ? "The key of the balance is"
        : "Keys are";
  return `${subject} stored in your computer's keychain and sent only to the agent running on this computer.`;
}

export function AddAccountForm({ first }: { first: boolean }) {
  const { refresh } = useAccounts();
  const [providerId, setProviderId] = useState(formProviders[0]);
  const [chosenModel, setChosenModel] = useState<string | null>(null);
  const [key, setKey] = useState("");
  const [baseUrl, setBaseUrl] = useState(ollamaEndpoint);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const provider = providerOf(providerId) ?? aiProviders.anthropic;
  const list = useProviderModels(providerId).data ?? [];
  const model = startingModel(chosenModel, list, provider.defaultModel);
  const lightning = provider.auth === "lightning";
  const wallet = provider.auth === "wallet";

  const submit = async () => {
    setFailure(null);
    if (provider.auth === "api_key" && key.trim() === "") return setFailure("Paste the key first.");
    setBusy(true);
    try {
      const secret = wallet ? (await api.venice.newWallet()).key : key;
      const account = await accountStore.add(
        providerId,
        secret,
        model,
        provider.label,
        provider.auth === "custom" ? baseUrl : undefined,
      );
      await accountStore.setActive(account.id);
      await accountStore.setEngine("pi");
      setKey("");
      await refresh();
    } catch (error) {
      setFailure(messageOf(error));
    } finally {
      setBusy(false);
    }
  };

  return (
    <details open={first} className="rounded border border-neutral-800 p-3 text-sm">
      <summary className="cursor-pointer">
        {first ? "Use an API key, or pay with crypto" : "Add an API key, or pay with crypto"}
      </summary>
      <form
        className="mt-3 flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <select
          aria-label="Provider"
          value={providerId}
          className={fieldClass}
          onChange={(event) => {
            setProviderId(event.target.value);
            setChosenModel(null);
            setFailure(null);
          }}
        >
          {formProviders.map((id) => (
            <option key={id} value={id}>
              {aiProviders[id].label}
            </option>
          ))}
        </select>
        {!lightning &&
          (list.length > 0 ? (
            <ModelPicker value={model} models={list} unit={priceUnit(providerId)} onChange={setChosenModel} />
          ) : (
            <input
              aria-label="Model id"
              title="Model id"
              placeholder="Model id"
              value={model}
              onChange={(event) => setChosenModel(event.target.value)}
              className={fieldClass}
            />
          ))}
        {provider.auth === "custom" && (
          <input
            aria-label="Base URL (OpenAI-compatible)"
            title="Base URL (OpenAI-compatible)"
            placeholder={ollamaEndpoint}
            value={baseUrl}
            onChange={(event) => setBaseUrl(event.target.value)}
            className={fieldClass}
          />
        )}
        {lightning ? (
          <RoutstrSetup />
        ) : (
          <div className="flex flex-wrap gap-2">
            {!wallet && (
              <input
                type="password"
                aria-label="Key"
                autoComplete="off"
                placeholder={provider.keyHint || "API key (optional)"}
                value={key}
                onChange={(event) => setKey(event.target.value)}
                className={`${fieldClass} min-w-0 flex-1`}
              />
            )}
            {provider.keyUrl && (
              <OpenButton className={buttonClass} address={provider.keyUrl}>
                {" Get a key"}
              </OpenButton>
            )}
            <button type="submit" disabled={busy} className={buttonClass}>
              {wallet ? "Create the agent's hot wallet" : "Add"}
            </button>
          </div>
        )}
        {provider.note && <p className={noteClass}>{provider.note}</p>}
        <p className={noteClass}>{keyStatement(provider.auth)}</p>
        {failure && <p className="text-red-400">{failure}</p>}
      </form>
    </details>
  );
}
