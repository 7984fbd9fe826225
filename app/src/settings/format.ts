// Amounts as the settings show them: dollars, sats and USDC.

/** "$" and two decimals, or four for an amount above 0 and below a cent ($0.0042). */
export function money(usd: number): string {
  return `$${usd.toFixed(usd > 0 && usd < 0.01 ? 4 : 2)}`;
}

const grouped = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });

/** Whole sats with comma grouping: "5,000 sats". */
export function sats(amount: number): string {
  return `${grouped.format(amount)} sats`;
}

/** A coin balance: "12.50 USDC". */
export function usdc(amount: number): string {
  return `${amount.toFixed(2)} USDC`;
}

/** A length with comma grouping, as in "12,345 characters". */
export function count(amount: number): string {
  return grouped.format(amount);
}

/** An address cut to its first and last characters, as in "0x123456…345678". */
export function shortened(address: string, head: number, tail: number): string {
  return `${address.slice(0, head)}…${address.slice(-tail)}`;
}
