// The hosted agent paid in Credits: the offer to use it and what a hosted account's model costs.
import { useState } from "react";
import { accountStore, aiProviders, useAccounts } from "../accounts";
import { useSession } from "../../hosted/useSession";
import { priceNumber } from "../models";
import { useHostedAgent } from "./queries";
import { buttonClass, noteClass } from "./ui";
import { messageOf } from "../../ui/errorMessage";

export function HostedModelInfo({ modelId }: { modelId: string }) {
  const hosted = useHostedAgent();
  if (!hosted.data) return null;
  if (!hosted.data.available)
    return (
      <p className="text-amber-400">
        Not available right now. Runs fall back to nothing: choose another account for the time being.
      </p>
    );
  const model = hosted.data.models.find((entry) => entry.id === modelId);
  if (model?.inputCredits === undefined || model.outputCredits === undefined) return null;
  return (
    <p className={noteClass}>
      {`Each request costs Credits by what it used: about ${priceNumber(model.inputCredits)} Credits per million tokens read and ${priceNumber(model.outputCredits)} written with this model. Your own AI account, below, costs no Credits.`}
    </p>
  );
}

export function HostedAgentOffer() {
  const hosted = useHostedAgent();
  const session = useSession();
  const { refresh } = useAccounts();
  const [failure, setFailure] = useState<string | null>(null);
  const first = hosted.data?.available ? hosted.data.models[0] : undefined;
  if (!first) return null;
  const use = async () => {
    setFailure(null);
    try {
      const account = await accountStore.add("quillmoor", "", first.id, aiProviders.quillmoor.label);
      await accountStore.setActive(account.id);
      await refresh();
    } catch (error) {
      setFailure(messageOf(error));
    }
  };
  return (
    <div className="flex flex-col gap-2 rounded border border-neutral-800 p-3 text-sm">
      <p>No AI account of your own? Use Quillmoor's, paid in Credits</p>
      <p className={noteClass}>{aiProviders.quillmoor.note}</p>
      {session ? (
        <button type="button" className={`${buttonClass} self-start`} onClick={() => void use()}>
          Use the Quillmoor agent on Credits
        </button>
      ) : (
        <p className="text-neutral-400">Sign in to your Quillmoor account above to use it.</p>
      )}
      {failure && <p className="text-red-400">{failure}</p>}
    </div>
  );
}
