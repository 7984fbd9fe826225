// What the Routstr panels accept and show: amounts in sats, node addresses and the default model.
import type { ConfidentialOffer } from "../../agent/payments";

export const smallestSats = 100;
export const largestSats = 2_000_000;
export const startingSats = "5000";

/** The amount fields take digits only; anything else is dropped as typed. */
export const digitsOnly = (typed: string) => typed.replace(/[^0-9]/g, "");

/** The whole amount when the field holds one from 100 to 2,000,000 sats, else null. */
export function satsAmount(text: string): number | null {
  if (!/^[0-9]+$/.test(text)) return null;
  const amount = Number(text);
  return amount >= smallestSats && amount <= largestSats ? amount : null;
}

/** The host name of a node's address, or the address itself when it does not parse. */
export function hostName(address: string): string {
  try {
    return new URL(address).hostname || address;
  } catch {
    return address;
  }
}

const codingModel = /kimi.*code|coder|glm-5|sonnet/i;

/** The model picked by hand while the list holds it, else the first coding model, else the first. */
export function routstrModel(chosen: string | null, ids: readonly string[]): string | null {
  if (chosen !== null && ids.includes(chosen)) return chosen;
  return ids.find((id) => codingModel.test(id)) ?? ids[0] ?? null;
}

/** A pinned offer and the node's current one differ when either the key or the host changed. */
export const offerChanged = (pin: ConfidentialOffer, offer: ConfidentialOffer) =>
  pin.nodePubkey !== offer.nodePubkey || pin.host !== offer.host;
