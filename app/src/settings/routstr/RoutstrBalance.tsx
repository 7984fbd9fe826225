// A Routstr account's balance at its node: reading it, adding to it with an invoice, withdrawing it.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { useState } from "react";
import { api, type WithdrawResult } from "../../agent";
import { paymentKeys } from "../../agent/payments";
import { accountStore } from "../accounts";
import { buttonClass, fieldClass } from "../ai/ui";
import { sats } from "../format";
import { hostName } from "./amounts";
import { ConfidentialMode } from "./ConfidentialMode";
import { CopyButton } from "./CopyButton";
import { pendingInvoice, usePendingInvoice } from "./pendingInvoice";
import { SatsInvoiceField, useInvoiceRequest } from "./SatsInvoiceField";
import { messageOf } from "../../ui/errorMessage";

export const keyMissing = "The key of this balance is not in the keychain any more.";

async function balanceKey(accountId: string): Promise<string> {
  const key = await accountStore.walletKey(accountId);
  if (!key) throw new Error(keyMissing);
  return key;
}

type Panel = "closed" | "asking" | "sure";

function Withdrawn({ result }: { result: WithdrawResult }) {
  if (result.token === undefined)
    return (
      <p className="text-emerald-400">
        {sats(result.sats)} sent to {result.recipient ?? "your Lightning address"}.
      </p>
    );
  return (
    <div className="flex flex-col gap-1">
      <p className="text-emerald-400">
        {sats(result.sats)} taken out as a Cashu token. The token is the money: paste it into a Cashu wallet
        now.
      </p>
      <pre className="max-h-24 overflow-auto whitespace-pre-wrap break-all rounded bg-neutral-900 p-2">
        {result.token}
      </pre>
      <CopyButton text={result.token} label="Copy the token" />
    </div>
  );
}

export function RoutstrBalance({ accountId, node }: { accountId: string; node: string }) {
  const client = useQueryClient();
  const balanceQuery = paymentKeys.routstrBalance(node, accountId);
  const balance = useQuery({
    queryKey: balanceQuery,
    queryFn: async () => api.routstr.balance(node, await balanceKey(accountId)),
    staleTime: 30_000,
    retry: false,
  });
  const pending = usePendingInvoice();
  const request = useInvoiceRequest(async (amount) => {
    const invoice = await api.routstr.invoice(node, amount, await balanceKey(accountId));
    await pendingInvoice.write(client, {
      node,
      nodeName: hostName(node),
      id: invoice.id,
      bolt11: invoice.bolt11,
      sats: invoice.sats,
      expiresAt: invoice.expiresAt,
      accountId,
    });
  });
  const [panel, setPanel] = useState<Panel>("closed");
  const [address, setAddress] = useState("");
  const [withdrawing, setWithdrawing] = useState(false);
  const [withdrawn, setWithdrawn] = useState<WithdrawResult | null>(null);
  const [withdrawError, setWithdrawError] = useState<string | null>(null);

  const withdraw = async () => {
    setWithdrawing(true);
    setWithdrawError(null);
    try {
      setWithdrawn(
        await api.routstr.withdraw(node, await balanceKey(accountId), address.trim() || undefined),
      );
    } catch (failure) {
      setWithdrawError(messageOf(failure));
    } finally {
      setWithdrawing(false);
      setPanel("closed");
      void client.invalidateQueries({ queryKey: balanceQuery });
    }
  };

  const data = balance.data;
  const error = (balance.error ? messageOf(balance.error) : null) ?? request.error ?? withdrawError;
  return (
    <div className="flex flex-col gap-2 text-sm">
      <p className="flex flex-wrap items-center gap-2">
        Node {hostName(node)}
        {data && (
          <span>
            · Balance {sats(data.sats)}
            {data.reservedSats > 0 && ` (${sats(data.reservedSats)} held by requests under way)`}
          </span>
        )}
        <button
          type="button"
          title="Read the balance again"
          className="text-sky-400"
          onClick={() => void balance.refetch()}
        >
          Refresh
        </button>
      </p>
      <p className="text-neutral-400">
        This balance lives at this node. To use another node, add another Routstr account above with that
        node; to leave this one, withdraw what is left, then remove it.
      </p>
      <div className="flex flex-wrap items-center gap-2">
        <SatsInvoiceField request={request} ready pending={pending !== null} lead="Add" notes={false} />
        {data && data.sats > 0 && panel === "closed" && (
          <button type="button" className={buttonClass} onClick={() => setPanel("asking")}>
            Withdraw what is left
          </button>
        )}
        {data && data.sats === 0 && withdrawn === null && (
          <button
            type="button"
            title="A node keeps the token of the last withdrawal until it is claimed"
            className={buttonClass}
            disabled={withdrawing}
            onClick={() => void withdraw()}
          >
            Show the last withdrawal again
          </button>
        )}
      </div>
      {panel !== "closed" && data && (
        <div className="flex flex-col gap-2 rounded border border-neutral-800 p-2">
          <p>
            Take out {sats(data.sats)}. Give a Lightning address to have it paid there (fees may take a
            little), or leave it empty to get a Cashu token to claim in a Cashu wallet.
          </p>
          <input
            aria-label="Lightning address"
            placeholder="you@wallet.example (optional)"
            className={fieldClass}
            value={address}
            onChange={(event) => {
              setAddress(event.target.value);
              setPanel("asking");
            }}
          />
          <div className="flex flex-wrap items-center gap-2">
            {panel === "asking" ? (
              <button type="button" className={buttonClass} onClick={() => setPanel("sure")}>
                Withdraw
              </button>
            ) : (
              <>
                <span className="text-amber-400">
                  This empties the balance at the node
                  {address.trim() ? ` and pays ${address.trim()}` : ""}.
                </span>
                <button
                  type="button"
                  className={buttonClass}
                  disabled={withdrawing}
                  onClick={() => void withdraw()}
                >
                  {withdrawing ? "Withdrawing…" : `Withdraw ${sats(data.sats)}`}
                </button>
              </>
            )}
            <button type="button" className={buttonClass} onClick={() => setPanel("closed")}>
              Cancel
            </button>
          </div>
        </div>
      )}
      {withdrawn && <Withdrawn result={withdrawn} />}
      <ConfidentialMode accountId={accountId} node={node} />
      {error && <p className="text-red-400">{error}</p>}
    </div>
  );
}
