// Routstr nodes as the agent sees them: a list, lookups, confidential offers, Lightning invoices
// (paid only through the test control path), balances by key, and withdrawals as Cashu tokens or to
// a Lightning address.
import { randomBytes } from "node:crypto";
import { join } from "node:path";
import { badRequest, HttpError, notFound } from "../../lib/http.ts";
import { DiskState } from "./disk-state.ts";

interface Invoice {
  id: string;
  node: string;
  sats: number;
  bolt11: string;
  expiresAt: string;
  paid: boolean;
  /** The balance it adds to; absent for a first invoice. */
  key?: string;
  /** The key of the balance a paid first invoice made. */
  madeKey?: string;
}

interface Balance {
  sats: number;
  lastToken?: string;
}

interface RoutstrState {
  invoices: Record<string, Invoice>;
  /** By node, then key. */
  balances: Record<string, Record<string, Balance>>;
}

export interface RoutstrSettings {
  /** The confidential offer's host and signing key; null: the node offers none. */
  confidential: { host: string; nodePubkey: string } | null;
  /** A paid first invoice answers without a key. */
  paidWithoutKey: boolean;
}

export const routstrNodes = [
  { url: "https://routstr.example", name: "Routstr Example" },
  { url: "https://sats.example", name: "Sats Node" },
];

const INVOICE_MINUTES = 10;
const MIN_SATS = 100;
const MAX_SATS = 2_000_000;
const bech32 = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

function bolt11(sats: number): string {
  const tail = Array.from(randomBytes(60), (byte) => bech32[byte % 32]).join("");
  return `lnbc${sats * 10}n1p${tail}`;
}

/** A node's address as the agent settles it: https unless a scheme is given, no trailing slash. */
export function nodeUrl(node: string): string {
  const trimmed = node.trim().replace(/\/+$/, "");
  if (!trimmed) throw badRequest("node is required");
  return /^https?:\/\//i.test(trimmed) ? trimmed : `https://${trimmed}`;
}

export class Routstr {
  private readonly state: DiskState<RoutstrState>;
  readonly settings: RoutstrSettings = {
    confidential: { host: "enclave.routstr.example", nodePubkey: "npub1standinnodekey" },
    paidWithoutKey: false,
  };

  constructor(stateDir: string) {
    this.state = new DiskState(join(stateDir, "payments", "routstr.json"), () => ({
      invoices: {},
      balances: {},
    }));
  }

  lookup(node: string) {
    const url = nodeUrl(node);
    const listed = routstrNodes.find((entry) => entry.url === url);
    return { url, name: listed?.name ?? new URL(url).host };
  }

  confidential(node: string) {
    nodeUrl(node);
    const offer = this.settings.confidential;
    return { offer: offer ? { ...offer, maxTokens: 8192 } : null };
  }

  async invoice(node: string, sats: number, key: string | undefined) {
    if (!Number.isInteger(sats) || sats < MIN_SATS || sats > MAX_SATS)
      throw badRequest(`sats must be a whole number from ${MIN_SATS} to ${MAX_SATS}`);
    const url = nodeUrl(node);
    if (key !== undefined) this.balanceOf(await this.state.read(), url, key);
    const invoice: Invoice = {
      id: randomBytes(8).toString("hex"),
      node: url,
      sats,
      bolt11: bolt11(sats),
      expiresAt: new Date(Date.now() + INVOICE_MINUTES * 60_000).toISOString(),
      paid: false,
      ...(key === undefined ? {} : { key }),
    };
    await this.state.change((state) => {
      state.invoices[invoice.id] = invoice;
    });
    return { id: invoice.id, bolt11: invoice.bolt11, sats, expiresAt: invoice.expiresAt };
  }

  /** The test control path: the invoice is paid (by bolt11 or id). */
  pay(invoice: string): Promise<void> {
    return this.state.change((state) => {
      const found = Object.values(state.invoices).find(
        (entry) => entry.id === invoice || entry.bolt11 === invoice,
      );
      if (!found) throw notFound("No such invoice.");
      if (found.paid) return;
      found.paid = true;
      if (found.key !== undefined) {
        this.balanceOf(state, found.node, found.key).sats += found.sats;
      }
    });
  }

  status(node: string, id: string, key: string | undefined) {
    return this.state.change((state) => {
      const invoice = state.invoices[id];
      if (!invoice || invoice.node !== nodeUrl(node)) throw notFound("No such invoice.");
      if (invoice.key !== undefined && invoice.key !== key)
        throw badRequest("key does not match the invoice");
      if (!invoice.paid) return { state: Date.parse(invoice.expiresAt) < Date.now() ? "expired" : "pending" };
      if (invoice.key !== undefined || this.settings.paidWithoutKey) return { state: "paid" };
      // A first invoice makes its balance once; asking again gives the same key.
      if (invoice.madeKey === undefined) {
        invoice.madeKey = `sk-${randomBytes(16).toString("hex")}`;
        (state.balances[invoice.node] ??= {})[invoice.madeKey] = { sats: invoice.sats };
      }
      return { state: "paid", key: invoice.madeKey };
    });
  }

  private balanceOf(state: RoutstrState, node: string, key: string): Balance {
    const found = state.balances[node]?.[key];
    if (!found) throw new HttpError(401, "The node does not know this key.");
    return found;
  }

  async balance(node: string, key: string) {
    return { sats: this.balanceOf(await this.state.read(), nodeUrl(node), key).sats, reservedSats: 0 };
  }

  withdraw(node: string, key: string, lightningAddress: string | undefined) {
    return this.state.change((state) => {
      const balance = this.balanceOf(state, nodeUrl(node), key);
      if (balance.sats === 0) {
        // The node keeps the last token until it is claimed.
        if (balance.lastToken === undefined) throw new HttpError(409, "Nothing to withdraw.");
        return { sats: 0, token: balance.lastToken };
      }
      const sats = balance.sats;
      balance.sats = 0;
      if (lightningAddress !== undefined) return { sats, recipient: lightningAddress };
      balance.lastToken = `cashuA${Buffer.from(JSON.stringify({ sats, id: randomBytes(8).toString("hex") })).toString("base64url")}`;
      return { sats, token: balance.lastToken };
    });
  }
}
