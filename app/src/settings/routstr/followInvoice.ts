// Asks the node whether the pending invoice was paid and acts on the answer: a paid first invoice
// becomes one account, a paid top-up refreshes its balance.
import type { QueryClient } from "@tanstack/react-query";
import { api } from "../../agent";
import { paymentKeys } from "../../agent/payments";
import { accountStore, aiProviders } from "../accounts";
import { pendingInvoice, type PendingInvoice } from "./pendingInvoice";

/** The agent's state, or the card's own for a paid first invoice whose answer held no key. */
export type CardState = string;
export const paidWithoutKey = "paid-without-key";

/** True while an account of this node already holds this key: a second check adds nothing. */
async function heldAlready(node: string, key: string): Promise<boolean> {
  const accounts = (await accountStore.list()).filter(
    (account) => account.provider === "routstr" && account.baseUrl === node,
  );
  const keys = await Promise.all(accounts.map((account) => accountStore.walletKey(account.id)));
  return keys.includes(key);
}

async function check(invoice: PendingInvoice, client: QueryClient, onAdded: () => void): Promise<CardState> {
  const key = invoice.accountId
    ? ((await accountStore.walletKey(invoice.accountId)) ?? undefined)
    : undefined;
  const { state, key: newKey } = await api.routstr.status(invoice.node, invoice.id, key, invoice.sats);
  if (state !== "paid") return state;
  if (invoice.accountId) {
    await pendingInvoice.write(client, null);
    await client.invalidateQueries({ queryKey: paymentKeys.routstrBalance(invoice.node, invoice.accountId) });
    return state;
  }
  if (!newKey) return paidWithoutKey;
  if (!(await heldAlready(invoice.node, newKey))) {
    const account = await accountStore.add(
      "routstr",
      newKey,
      invoice.model ?? "",
      aiProviders.routstr.label,
      invoice.node,
    );
    await accountStore.setActive(account.id);
    await accountStore.setEngine("pi");
  }
  // Deleted only once the account is stored: a failure before keeps the invoice and its key.
  await pendingInvoice.write(client, null);
  onAdded();
  return state;
}

const checking = new Map<string, Promise<CardState>>();

/** One check of an invoice at a time: a second asker shares the one under way. */
export function checkInvoice(
  invoice: PendingInvoice,
  client: QueryClient,
  onAdded: () => void,
): Promise<CardState> {
  const running = checking.get(invoice.id);
  if (running) return running;
  const started = check(invoice, client, onAdded).finally(() => checking.delete(invoice.id));
  checking.set(invoice.id, started);
  return started;
}
