// How the usage section writes tokens, dollars, coins and cache hits.

/** Below 1000 the number itself, from 1000 thousands with one decimal and "k". */
export function tokenCount(tokens: number): string {
  return tokens < 1000 ? String(tokens) : `${(tokens / 1000).toFixed(1)}k`;
}

export const costText = (usd: number): string => `$${usd.toFixed(2)}`;

/** Two decimals, four for a positive amount that two would show as nothing. */
const smallAware = (amount: number): string => amount.toFixed(amount > 0 && amount < 0.01 ? 4 : 2);

export const dollarText = (usd: number | null): string => (usd === null ? "—" : `$${smallAware(usd)}`);

const grouped = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });

/** Bitcoin in whole sats, any other asset as USDC. */
export function coinText(asset: string, amount: number | string): string {
  const value = Number(amount);
  if (asset === "BTC") return `${grouped.format(Math.round(value * 100_000_000))} sats`;
  return `${smallAware(value)} USDC`;
}

export const cacheHitText = (rate: number | null): string =>
  rate === null ? "—" : `${Math.round(rate * 100)}%`;

const when = new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" });

export function cryptoTime(at: string): string {
  const time = new Date(at);
  return Number.isNaN(time.getTime()) ? at : when.format(time);
}
