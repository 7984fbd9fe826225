import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../support/fakeBridge";
import { json, stubFetch } from "../../support/fakeFetch";
import { setAgentConnection } from "../../../src/agent";
import { AgentSpendingSection } from "../../../src/settings/spending";
import { vault } from "../vault";

vi.mock("../../../src/shell/secretStore", async () => ({
  secretStore: (await import("../vault")).vault.store,
}));
vi.mock("../../../src/settings/purchases/SectionLink", () => ({
  SectionLink: ({ children }: { children: string }) => <a href="#section">{children}</a>,
}));

const walletKey = `0x${"ab".repeat(32)}`;
const address = "0x1234567890abcdef1234567890abcdef12345678";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0".repeat(64) });
});
beforeEach(() => vault.reset());
afterEach(cleanup);

function show() {
  const calls = stubFetch(({ url }) => {
    if (url.endsWith("/venice/wallet")) return json({ key: walletKey });
    if (url.endsWith("/venice/wallet/status")) return json({ address, usdc: 12.5, venice: null });
    if (url.includes("/payments/vendors")) return json({ vendors: [] });
    return json({ payments: [] });
  });
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <AgentSpendingSection />
    </QueryClientProvider>,
  );
  return calls;
}

const stored = () => JSON.parse(vault.values.get("spending.settings") ?? "{}");

describe("the spending section", () => {
  it("without a wallet the box is disabled; making one stores its key and shows the balance", async () => {
    show();
    const box = await screen.findByRole("checkbox", { name: /Let the agent pay for outside services/ });
    expect((box as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Make the hot wallet" }));
    expect(await screen.findByText("holds 12.50 USDC", { exact: false })).toBeTruthy();
    expect(vault.values.get("spending.wallet.key")).toBe(walletKey);
    expect(screen.getByTitle(address).textContent).toBe("0x123456…345678");
    expect(screen.queryByText(walletKey)).toBeNull();
    expect((screen.getByRole("checkbox", { name: /Let the agent pay/ }) as HTMLInputElement).disabled).toBe(
      false,
    );
  });

  it.each([
    ["One request", "1000", 100],
    ["One day", "500", 250],
    ["One purchase", "0", undefined],
    ["One purchase", "-1", undefined],
    ["One purchase", "abc", undefined],
    ["One request", "", undefined],
    ["One day", "1e999", undefined],
  ])("%s typed %j saves %s when the field loses focus", async (label, typed, saved) => {
    show();
    const field = await screen.findByLabelText(label);
    fireEvent.change(field, { target: { value: typed } });
    expect(vault.values.has("spending.settings")).toBe(false);
    fireEvent.blur(field);
    const key = { "One purchase": "perPurchaseUsd", "One request": "perRunUsd", "One day": "perDayUsd" }[
      label
    ]!;
    if (saved === undefined) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(vault.values.has("spending.settings")).toBe(false);
      expect((field as HTMLInputElement).value).not.toBe(typed);
    } else {
      await waitFor(() => expect(stored()[key]).toBe(saved));
      expect(((await screen.findByLabelText(label)) as HTMLInputElement).value).toBe(String(saved));
    }
  });

  it("autonomy kept under 'ask' shows unticked and disabled; choosing Balanced ticks it again", async () => {
    vault.reset({ "spending.settings": JSON.stringify({ dial: "ask", autonomous: true }) });
    show();
    const autonomy = () => screen.getByRole("checkbox", { name: /spend on its own/ }) as HTMLInputElement;
    await screen.findByText("Not available with “Ask me every time”.");
    expect([autonomy().checked, autonomy().disabled]).toEqual([false, true]);
    fireEvent.click(screen.getByRole("radio", { name: /Balanced/ }));
    await waitFor(() => expect(autonomy().checked).toBe(true));
    expect(stored()).toMatchObject({ dial: "balanced", autonomous: true });
  });

  it("a one-character catalogue search is not sent", async () => {
    const calls = show();
    const field = await screen.findByLabelText("Search the catalogue");
    fireEvent.change(field, { target: { value: " w " } });
    expect((screen.getByRole("button", { name: "Search" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(field.closest("form")!);
    expect(calls.some((call) => call.url.includes("/payments/services"))).toBe(false);
  });
});
