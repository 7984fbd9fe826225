// The amount of a Venice top-up: what may be typed, and whether an amount may be sent.

export const largestTopUpUsd = 1000;
export const defaultMinimumTopUpUsd = 5;

/** Keeps only digits and full stops, as typed. */
export const amountText = (typed: string) => typed.replace(/[^0-9.]/g, "");

export type TopUpCheck = "ok" | "range" | "uncovered";

/** An amount is acceptable from the smallest to 1000 dollars, and covered unless the wallet holds less. */
export function checkTopUp(
  text: string,
  minimumUsd: number | undefined,
  walletUsdc: number | null,
): TopUpCheck {
  const amount = Number(text);
  const smallest = minimumUsd ?? defaultMinimumTopUpUsd;
  if (text === "" || !Number.isFinite(amount) || amount < smallest || amount > largestTopUpUsd)
    return "range";
  return walletUsdc === null || walletUsdc >= amount ? "ok" : "uncovered";
}
