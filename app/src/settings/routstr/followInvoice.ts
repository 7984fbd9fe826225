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

/** The account of this node that already holds this key, if any: a second check adds no other. */
async function holder(node: string, key: string): Promise<string | undefined> {
  const accounts = (await accountStore.list()).filter(
    (account) => account.provider === "routstr" && account.baseUrl === node,
  );
  const keys = await Promise.all(accounts.map((account) => accountStore.walletKey(account.id)));
  return accounts[keys.indexOf(key)]?.id;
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
  const accountId =
    (await holder(invoice.node, newKey)) ??
    (await accountStore.add("routstr", newKey, invoice.model ?? "", aiProviders.routstr.label, invoice.node))
      .id;
  // Also after an earlier check stored the account but failed here: the next check finishes the job.
  await accountStore.setActive(accountId);
  await accountStore.setEngine("pi");
  // Deleted only once the account is stored and in use: a failure before keeps the invoice and its key.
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
