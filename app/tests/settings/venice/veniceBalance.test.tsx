import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";

const fake = vi.hoisted(() => ({ key: vi.fn(), balance: vi.fn() }));
vi.mock("../../../src/settings/accounts/accountStore", () => ({ accountStore: { walletKey: fake.key } }));
vi.mock("../../../src/agent", async (original) => {
  const actual = await original<typeof import("../../../src/agent")>();
  return { ...actual, api: { ...actual.api, venice: { ...actual.api.venice, balance: fake.balance } } };
});

const { VeniceBalance } = await import("../../../src/settings/venice");

afterEach(cleanup);

function shown() {
  render(
    <QueryClientProvider client={new QueryClient()}>
      <VeniceBalance accountId="a1" />
    </QueryClientProvider>,
  );
}

it.each<[string, unknown, string[]]>([
  [
    "an allowance, plan credits and money paid in",
    { diem: { left: 1.5, perDay: 4 }, credits: 2, usd: 10, canConsume: true },
    ["Today's allowance $1.50 of $4.00", "Plan credits $2.00", "Paid in $10.00"],
  ],
  [
    "nothing left of the allowance",
    { diem: { left: 0, perDay: 4 }, credits: null, usd: 0, canConsume: false },
    [
      "Today's allowance $0.00 of $4.00",
      "Paid in $0.00",
      "Nothing is left to spend right now. The daily allowance renews at 00:00 UTC; credits can be added at venice.ai.",
    ],
  ],
  [
    "nothing left and no allowance",
    { diem: null, credits: null, usd: 0, canConsume: false },
    [
      "Paid in $0.00",
      "Nothing is left to spend. Add credits at venice.ai, or stake DIEM there for a daily allowance.",
    ],
  ],
])("shows %s", async (_case, report, lines) => {
  fake.key.mockResolvedValue("key-1");
  fake.balance.mockResolvedValue(report);
  shown();
  await screen.findByRole("button", { name: "Refresh" });
  for (const line of lines) expect(screen.getByText(line)).toBeTruthy();
  expect(fake.balance).toHaveBeenCalledWith("key-1");
});

it("says the key is gone, once, without asking the agent", async () => {
  fake.key.mockReset().mockResolvedValue(null);
  fake.balance.mockClear();
  shown();
  expect(await screen.findByText("The key is not in the keychain any more.")).toBeTruthy();
  expect(fake.key).toHaveBeenCalledTimes(1);
  expect(fake.balance).not.toHaveBeenCalled();
});
