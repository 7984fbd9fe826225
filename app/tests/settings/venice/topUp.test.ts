import { describe, expect, test } from "vitest";
import { amountText, checkTopUp } from "../../../src/settings/venice/topUp";

describe("Venice top-up amounts", () => {
  test.each<[string, number | undefined, number | null, string]>([
    ["4.99", undefined, 100, "range"],
    ["5", undefined, 100, "ok"],
    ["1000", undefined, null, "ok"],
    ["1000.01", undefined, null, "range"],
    ["1.2.3", undefined, null, "range"],
    ["", undefined, null, "range"],
    ["10", undefined, 3.5, "uncovered"],
    ["10", 20, 100, "range"],
    ["20", 20, 20, "ok"],
  ])("%j with minimum %s and %s USDC: %s", (text, minimum, wallet, result) => {
    expect(checkTopUp(text, minimum, wallet)).toBe(result);
  });

  test.each([
    ["12,5", "125"],
    ["1.2.3", "1.2.3"],
    ["$ 7a", "7"],
  ])("typing %j keeps %j", (typed, kept) => expect(amountText(typed)).toBe(kept));
});
