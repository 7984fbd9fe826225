// The agent's hot wallet: made on this computer, its key kept in the vault and shown only on request.
import { useQuery } from "../../ui/queries";
import { RefreshCw } from "lucide-react";
import { useState } from "react";
import { api } from "../../agent";
import { paymentKeys } from "../../agent/payments";
import { shortened, usdc } from "../format";
import { CopyButton } from "../routstr/CopyButton";
import { messageOf } from "../../ui/errorMessage";

export function WalletPanel({
  walletKey,
  onMake,
}: {
  walletKey: string | null;
  onMake: () => Promise<void>;
}) {
  const [making, setMaking] = useState(false);
  const [makeError, setMakeError] = useState<string | null>(null);
  const [showKey, setShowKey] = useState(false);
  const status = useQuery({
    queryKey: paymentKeys.walletStatus(walletKey ?? ""),
    queryFn: () => api.venice.status(walletKey ?? ""),
    enabled: !!walletKey,
    staleTime: 30_000,
    retry: false,
  });

  const make = async () => {
    setMaking(true);
    try {
      await onMake();
      setMakeError(null);
    } catch (failure) {
      setMakeError(messageOf(failure));
    } finally {
      setMaking(false);
    }
  };

  const error = makeError ?? (status.error ? messageOf(status.error) : null);
  return (
    <div className="flex flex-col gap-2 rounded border border-neutral-800 p-3">
      <h3 className="font-medium">The agent&apos;s hot wallet</h3>
      {!walletKey ? (
        <>
          <p className="text-sm text-neutral-400">
            A new wallet made for the agent. It is yours: its key is made on this computer, stays in your
            keychain, and you can show it at any time. It is a hot wallet, meaning its key is on this computer
            and not in a hardware wallet such as a Trezor or Ledger, so that the agent can pay without you
            signing each time. Keep in it only what you would let the agent spend. It is separate from your
            personal wallets, and Quillmoor never asks for those. You send it USDC on the Base network; it can
            spend only that.
          </p>
          <button
            type="button"
            className="self-start rounded bg-sky-700 px-3 py-1 text-sm disabled:opacity-50"
            disabled={making}
            onClick={() => void make()}
          >
            Make the hot wallet
          </button>
        </>
      ) : (
        <>
          {status.data && (
            <p className="flex flex-wrap items-center gap-2 text-sm">
              <span title={status.data.address} className="font-mono">
                {shortened(status.data.address, 8, 6)}
              </span>
              <CopyButton text={status.data.address} label="Copy address" />
              holds {status.data.usdc === null ? "(could not be read)" : usdc(status.data.usdc)}
              <button
                type="button"
                className="flex items-center gap-1 text-sky-400"
                onClick={() => void status.refetch()}
              >
                <RefreshCw size={14} className={status.isFetching ? "animate-spin" : undefined} />
                Refresh
              </button>
            </p>
          )}
          <p className="text-sm text-neutral-400">
            Send USDC on the <b>Base</b> network to this address. Other coins and networks will not arrive.
            Keep in it what you would keep in an app: the limits below cap what a request can spend, the
            wallet caps what can ever be lost.
          </p>
          {showKey ? (
            <div className="flex flex-col gap-1 text-sm">
              <p className="text-amber-400">Whoever has this key can spend what is in the wallet.</p>
              <code className="break-all">{walletKey}</code>
              <button type="button" className="self-start text-sky-400" onClick={() => setShowKey(false)}>
                Hide
              </button>
            </div>
          ) : (
            <button
              type="button"
              className="self-start text-sm text-sky-400"
              onClick={() => setShowKey(true)}
            >
              Show the wallet&apos;s key, to keep a copy or move what is left
            </button>
          )}
        </>
      )}
      {error && <p className="text-sm text-red-400">{error}</p>}
    </div>
  );
}
