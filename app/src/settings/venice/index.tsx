// The Venice panels under an account's row: the agent's wallet and its Venice balance, and what a
// Venice API key can still spend. Keys are read from the vault at each call and never shown unasked.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { RefreshCw } from "lucide-react";
import { useState } from "react";
import { api } from "../../agent";
import { paymentKeys } from "../../agent/payments";
import { accountStore } from "../accounts/accountStore";
import { money, shortened, usdc } from "../format";
import { CopyButton } from "../routstr/CopyButton";
import { amountText, checkTopUp, defaultMinimumTopUpUsd, largestTopUpUsd } from "./topUp";
import { messageOf } from "../../ui/errorMessage";

async function keyOf(accountId: string, missing: string): Promise<string> {
  const key = await accountStore.walletKey(accountId);
  if (!key) throw new Error(missing);
  return key;
}

const walletKeyMissing = "The wallet's key is not in the keychain any more.";

/** A top-up answer that does not say what was added is no proof that anything was. */
export const topUpUnknownMessage =
  "The agent did not say what was added to the Venice balance. Check the balances before sending again.";

export function VeniceWallet({ accountId }: { accountId: string }) {
  const client = useQueryClient();
  const status = useQuery({
    queryKey: paymentKeys.veniceStatus(accountId),
    queryFn: async () => api.venice.status(await keyOf(accountId, walletKeyMissing)),
    staleTime: 30_000,
  });
  const [amount, setAmount] = useState("10");
  const [confirming, setConfirming] = useState(false);
  const [sending, setSending] = useState(false);
  const [added, setAdded] = useState<number | null>(null);
  const [topUpError, setTopUpError] = useState<string | null>(null);
  const [key, setKey] = useState<string | null>(null);
  const data = status.data;
  const check = checkTopUp(amount, data?.venice?.minimumTopUpUsd, data ? data.usdc : null);

  const send = async () => {
    setSending(true);
    try {
      setAdded(null);
      const { paidUsd } = await api.venice.topUp(await keyOf(accountId, walletKeyMissing), Number(amount));
      if (paidUsd === undefined) throw new Error(topUpUnknownMessage);
      setAdded(paidUsd);
      setTopUpError(null);
    } catch (failure) {
      setTopUpError(messageOf(failure));
    } finally {
      setSending(false);
      setConfirming(false);
      void client.invalidateQueries({ queryKey: paymentKeys.veniceStatus(accountId) });
    }
  };
  const error = status.error ? messageOf(status.error) : topUpError;
  return (
    <div className="flex flex-col gap-2 text-sm">
      {data && (
        <>
          <p className="flex flex-wrap items-center gap-2">
            Wallet <span title={data.address}>{shortened(data.address, 8, 6)}</span>
            <CopyButton text={data.address} label="Copy address" />
            <button
              type="button"
              title="Read the balances again"
              className="flex items-center gap-1 text-sky-400"
              onClick={() => void status.refetch()}
            >
              <RefreshCw size={14} className={status.isFetching ? "animate-spin" : undefined} /> Refresh
            </button>
          </p>
          <p>
            In the wallet {data.usdc === null ? "could not be read" : usdc(data.usdc)} · Venice balance{" "}
            {data.venice === null ? "could not be read" : money(data.venice.balanceUsd + data.venice.diemUsd)}
          </p>
          {data.usdc === 0 && data.venice?.balanceUsd === 0 && (
            <p className="text-neutral-400">
              Send USDC on the <b>Base</b> network to the address above, from an exchange or your own wallet.
              Other coins and other networks will not arrive. Then add from the wallet to the Venice balance
              here; requests are charged against that balance.
            </p>
          )}
          <div className="flex flex-wrap items-center gap-2">
            Add $
            <input
              aria-label="Amount in US dollars"
              className="w-20 rounded border border-neutral-700 bg-neutral-900 px-2 py-1"
              value={amount}
              onChange={(event) => {
                setAmount(amountText(event.target.value));
                setConfirming(false);
              }}
            />
            {confirming ? (
              <span className="flex flex-wrap items-center gap-2 text-amber-400">
                This sends {Number(amount).toFixed(2)} USDC from the agent&apos;s wallet to Venice. It cannot
                be taken back.
                <button type="button" className="text-sky-400" disabled={sending} onClick={() => void send()}>
                  {sending ? "Sending…" : `Send ${Number(amount).toFixed(2)} USDC`}
                </button>
                <button type="button" className="text-sky-400" onClick={() => setConfirming(false)}>
                  Cancel
                </button>
              </span>
            ) : (
              <button
                type="button"
                className="rounded border border-neutral-700 px-2 py-0.5 disabled:opacity-50"
                disabled={check !== "ok" || sending}
                onClick={() => setConfirming(true)}
              >
                Add to the Venice balance
              </button>
            )}
            {amount !== "" && check === "range" && (
              <span className="text-neutral-400">
                between {money(data.venice?.minimumTopUpUsd ?? defaultMinimumTopUpUsd)} and ${largestTopUpUsd}
              </span>
            )}
            {check === "uncovered" && (
              <span className="text-neutral-400">the wallet holds less than that</span>
            )}
          </div>
          {added !== null && <p className="text-emerald-400">Added {money(added)} to the Venice balance.</p>}
        </>
      )}
      {error && <p className="text-red-400">{error}</p>}
      {key === null ? (
        <button
          type="button"
          className="self-start text-sky-400"
          onClick={() => void accountStore.walletKey(accountId).then((found) => setKey(found ?? ""))}
        >
          Show the wallet&apos;s key, to keep a copy
        </button>
      ) : (
        <div className="flex flex-col gap-1">
          <p className="text-amber-400">
            Whoever has this key can spend what is in the wallet. Keep it where you keep passwords.
          </p>
          <code className="break-all">{key}</code>
          <button type="button" className="self-start text-sky-400" onClick={() => setKey(null)}>
            Hide
          </button>
        </div>
      )}
    </div>
  );
}

export function VeniceBalance({ accountId }: { accountId: string }) {
  const report = useQuery({
    queryKey: paymentKeys.veniceBalance(accountId),
    queryFn: async () =>
      api.venice.balance(await keyOf(accountId, "The key is not in the keychain any more.")),
    staleTime: 60_000,
    retry: false,
  });
  const data = report.data;
  return (
    <div className="flex flex-col gap-1 text-sm">
      {data && (
        <p className="flex flex-wrap items-center gap-3">
          {data.diem && (
            <span title="From DIEM staked at Venice. It renews every day at 00:00 UTC and is spent first.">
              Today&apos;s allowance {money(data.diem.left)} of {money(data.diem.perDay)}
            </span>
          )}
          {data.credits !== null && (
            <span title="Credits that come with your Venice plan. Spent after the daily allowance.">
              Plan credits {money(data.credits)}
            </span>
          )}
          <span title="Dollars or crypto paid in at venice.ai. Spent last.">Paid in {money(data.usd)}</span>
          <button
            type="button"
            title="Read the balance again"
            className="text-sky-400"
            onClick={() => void report.refetch()}
          >
            Refresh
          </button>
        </p>
      )}
      {data && !data.canConsume && (
        <p className="text-amber-400">
          {data.diem
            ? "Nothing is left to spend right now. The daily allowance renews at 00:00 UTC; credits can be added at venice.ai."
            : "Nothing is left to spend. Add credits at venice.ai, or stake DIEM there for a daily allowance."}
        </p>
      )}
      {report.error && <p className="text-red-400">{messageOf(report.error)}</p>}
    </div>
  );
}
