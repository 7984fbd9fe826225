// The amount in sats and "Get an invoice", shared by the setup and the balance panel.
import { useState } from "react";
import { buttonClass, fieldClass } from "../ai/ui";
import { digitsOnly, satsAmount, startingSats } from "./amounts";
import { messageOf } from "../../ui/errorMessage";

export interface InvoiceRequest {
  amount: string;
  setAmount: (typed: string) => void;
  asking: boolean;
  error: string | null;
  ask: () => Promise<void>;
}

/** Asks `request` for the typed amount; its failure is kept for the panel to show. */
export function useInvoiceRequest(request: (sats: number) => Promise<void>): InvoiceRequest {
  const [amount, setAmount] = useState(startingSats);
  const [asking, setAsking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ask = async () => {
    const sats = satsAmount(amount);
    if (sats === null) return;
    setAsking(true);
    setError(null);
    try {
      await request(sats);
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setAsking(false);
    }
  };
  return { amount, setAmount: (typed) => setAmount(digitsOnly(typed)), asking, error, ask };
}

export function SatsInvoiceField({
  request,
  ready,
  pending,
  lead,
  notes,
}: {
  request: InvoiceRequest;
  /** Whatever else the invoice needs (a node, a model) is there. */
  ready: boolean;
  pending: boolean;
  lead?: string;
  /** The setup says why the button is off; the balance panel leaves it to the card above. */
  notes: boolean;
}) {
  const inRange = satsAmount(request.amount) !== null;
  return (
    <div className="flex flex-wrap items-center gap-2">
      {lead}
      <input
        aria-label="Amount in sats"
        inputMode="numeric"
        className={`${fieldClass} w-28`}
        value={request.amount}
        onChange={(event) => request.setAmount(event.target.value)}
      />
      sats
      <button
        type="button"
        className={buttonClass}
        disabled={!inRange || !ready || pending || request.asking}
        onClick={() => void request.ask()}
      >
        {request.asking ? "Asking the node…" : "Get an invoice"}
      </button>
      {notes && request.amount !== "" && !inRange && (
        <span className="text-neutral-400">between 100 and 2,000,000</span>
      )}
      {notes && pending && <span className="text-neutral-400">One invoice is waiting above.</span>}
    </div>
  );
}
