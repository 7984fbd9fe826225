// The invoice waiting to be paid: its QR code while pending, polled every 3 seconds, and what to do
// when it ran out or was paid without a key.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { RefreshCw } from "lucide-react";
import { useState } from "react";
import { paymentKeys } from "../../agent/payments";
import { useQrCode } from "../../preview/headset/useQrCode";
import { buttonClass } from "../ai/ui";
import { sats } from "../format";
import { CopyButton } from "./CopyButton";
import { checkInvoice, paidWithoutKey, type CardState } from "./followInvoice";
import { pendingInvoice, usePendingInvoice, type PendingInvoice } from "./pendingInvoice";
import { messageOf } from "../../ui/errorMessage";
import { ErrorText } from "../../ui/ErrorText";
import { useAction } from "../../ui/useAction";

const pollMs = 3_000;

function title(invoice: PendingInvoice, state: CardState): string {
  if (state === "expired") return "This invoice has run out";
  if (state === paidWithoutKey) return "Paid, but the node gave no key";
  if (state === "paid") return "Paid";
  if (state !== "pending") return `The node reports this invoice as ${state}`;
  const what = invoice.accountId ? "add to your balance at" : "start a balance at";
  return `Pay ${sats(invoice.sats)} to ${what} ${invoice.nodeName}`;
}

const clock = (at: string | number) =>
  new Date(at).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });

function InvoiceQr({ bolt11 }: { bolt11: string }) {
  const image = useQrCode(`lightning:${bolt11}`);
  return image ? (
    <img src={image} alt="The invoice as a QR code" width={176} height={176} className="bg-white" />
  ) : (
    <div className="h-[176px] w-[176px] bg-white" />
  );
}

function Waiting({ invoice }: { invoice: PendingInvoice }) {
  return (
    <>
      <InvoiceQr bolt11={invoice.bolt11} />
      <p>
        Scan this with a Lightning wallet, or copy the invoice into one. This page notices by itself when it
        is paid, also if you close the app and come back.
      </p>
      <p className="flex flex-wrap items-center gap-2">
        <code className="break-all">{invoice.bolt11.slice(0, 26)}…</code>
        <CopyButton text={invoice.bolt11} label="Copy the invoice" />
      </p>
      <p className="text-neutral-400">
        Good until {clock(invoice.expiresAt)}. {invoice.nodeName} is someone&apos;s server and will hold this
        balance: pay what you plan to use.
      </p>
    </>
  );
}

function Card({ invoice, onChanged }: { invoice: PendingInvoice; onChanged: () => void }) {
  const client = useQueryClient();
  const [forgetting, setForgetting] = useState(false);
  const status = useQuery({
    queryKey: paymentKeys.routstrInvoiceStatus(invoice.id),
    queryFn: () => checkInvoice(invoice, client, onChanged),
    refetchInterval: (query) => {
      const state = query.state.data;
      return state === undefined || state === "pending" ? pollMs : false;
    },
    retry: false,
    staleTime: 0,
    gcTime: 0,
  });
  const forget = useAction(() => pendingInvoice.write(client, null));
  const state = status.data ?? "pending";
  return (
    <div className="flex flex-col gap-2 rounded border border-amber-700 p-3 text-sm">
      <h3 className="font-semibold">{title(invoice, state)}</h3>
      {state === "pending" && <Waiting invoice={invoice} />}
      {state === "expired" && (
        <p>
          If you did not pay it, nothing was spent: forget it and ask for a new one. If you did pay it, wait a
          minute and choose Check again.
        </p>
      )}
      {state === paidWithoutKey && (
        <p className="text-amber-400">
          The node says the invoice was paid but did not hand over a key. Do not forget this invoice. Choose
          Check again in a moment; if it stays like this, write to the people who run {invoice.nodeName} with
          the invoice above.
        </p>
      )}
      {status.error && <p className="text-red-400">{messageOf(status.error)}</p>}
      <div className="flex flex-wrap items-center gap-2">
        <button
          type="button"
          className={`${buttonClass} flex items-center gap-1`}
          onClick={() => void status.refetch({ cancelRefetch: false })}
        >
          <RefreshCw size={14} className={status.isFetching ? "animate-spin" : undefined} /> Check again
        </button>
        <button type="button" className={buttonClass} onClick={() => setForgetting(true)}>
          Forget this invoice
        </button>
      </div>
      {forgetting && (
        <div className="flex flex-wrap items-center gap-2 text-amber-400">
          Only if you have not paid it: a paid invoice that is forgotten cannot give you its key.
          <button
            type="button"
            className={buttonClass}
            disabled={forget.busy}
            onClick={() => void forget.run()}
          >
            Forget it
          </button>
          <button type="button" className={buttonClass} onClick={() => setForgetting(false)}>
            Keep it
          </button>
          <ErrorText error={forget.error} className="" />
        </div>
      )}
    </div>
  );
}

export function PendingInvoiceCard({ onChanged }: { onChanged: () => void }) {
  const invoice = usePendingInvoice();
  return invoice ? <Card key={invoice.id} invoice={invoice} onChanged={onChanged} /> : null;
}
