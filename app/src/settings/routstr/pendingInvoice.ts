// The one Lightning invoice waiting to be paid, kept in the vault so that it survives a restart.
import { type QueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { outside } from "../../agent/outside";
import { secretStore } from "../../shell/secretStore";

export interface PendingInvoice {
  node: string;
  nodeName: string;
  id: string;
  bolt11: string;
  sats: number;
  expiresAt: string | number;
  /** A first balance: the model chosen for the new account (possibly empty). */
  model?: string;
  /** Adding to the balance of this account. */
  accountId?: string;
}

const vaultName = "routstr.pending";
export const pendingKey = ["routstr-pending"] as const;

/** A stored text that is not JSON, or not an invoice record, counts as no invoice. */
export function readPending(text: string | null): PendingInvoice | null {
  if (text === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  const record = outside(parsed);
  const node = record.text("node");
  const id = record.text("id");
  const bolt11 = record.text("bolt11");
  const sats = record.number("sats");
  const expiresAt = record.text("expiresAt") ?? record.number("expiresAt");
  if (node === undefined || id === undefined || bolt11 === undefined || sats === undefined) return null;
  const invoice: PendingInvoice = {
    node,
    nodeName: record.text("nodeName") ?? node,
    id,
    bolt11,
    sats,
    expiresAt: expiresAt ?? "",
  };
  const accountId = record.text("accountId");
  if (accountId !== undefined) invoice.accountId = accountId;
  else invoice.model = record.text("model") ?? "";
  return invoice;
}

export const pendingInvoice = {
  read: async () => readPending(await secretStore.get(vaultName)),
  /** Stores the invoice, or deletes it given none; the cached reading is refreshed after. */
  async write(client: QueryClient, invoice: PendingInvoice | null): Promise<void> {
    if (invoice) await secretStore.set(vaultName, JSON.stringify(invoice));
    else await secretStore.delete(vaultName);
    await client.invalidateQueries({ queryKey: pendingKey });
  },
};

export function usePendingInvoice(): PendingInvoice | null {
  return useQuery({ queryKey: pendingKey, queryFn: pendingInvoice.read }).data ?? null;
}
