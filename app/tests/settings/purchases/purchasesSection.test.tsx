import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../support/fakeBridge";
import { json, stubFetch } from "../../support/fakeFetch";
import { setAgentConnection } from "../../../src/agent";
import { AgentPurchasesSection } from "../../../src/settings/purchases";
import { paymentSource } from "./records";

vi.mock("../../../src/settings/purchases/SectionLink", () => ({
  SectionLink: ({ children }: { children: string }) => <a href="#spending">{children}</a>,
}));

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0".repeat(64) });
});
afterEach(cleanup);

function showWith(payments: unknown[]) {
  const calls = stubFetch(({ url }) =>
    json(url.includes("/payments") ? { payments } : [{ id: "p1", name: "Garden", template: "webxr" }]),
  );
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <AgentPurchasesSection />
    </QueryClientProvider>,
  );
  return calls;
}

const tile = (label: string) =>
  screen.getByText(label, { selector: "div" }).previousElementSibling?.textContent;

describe("the purchases section", () => {
  it("lists the records and names the project", async () => {
    const calls = showWith([paymentSource(), paymentSource({ projectId: "gone" })]);
    expect(await screen.findAllByText("needs fresh results")).toHaveLength(2);
    expect(screen.getAllByText("gone").length).toBeGreaterThan(0);
    expect(calls.some((call) => call.url.endsWith("/payments?days=30"))).toBe(true);
    expect(screen.getAllByText("Garden").length).toBeGreaterThan(0);
    expect(screen.getByRole("button", { name: "CSV" })).toBeTruthy();
  });

  it("with 'not made' nothing is paid and the top lists are empty", async () => {
    showWith([
      paymentSource(),
      paymentSource({
        decision: { outcome: "refused", by: "limit", reason: "too much", asked: false, dial: "ask" },
      }),
    ]);
    await screen.findAllByText("needs fresh results");
    fireEvent.change(screen.getByLabelText("Outcome"), { target: { value: "not" } });
    expect(tile("paid")).toBe("$0.00");
    expect(tile("not made")).toBe("1");
    expect(screen.getAllByText("Nothing paid.")).toHaveLength(4);
  });

  it("choosing a host under 'By service' filters by it, and a record expands and collapses", async () => {
    showWith([
      paymentSource(),
      paymentSource({
        service: { host: "weather.example", url: "https://weather.example/f", method: "GET" },
        need: "rain?",
      }),
    ]);
    await screen.findByText("rain?");
    const byService = screen.getByText("By service").parentElement!;
    fireEvent.click(within(byService).getByText("weather.example"));
    expect((screen.getByLabelText("Service") as HTMLSelectElement).value).toBe("weather.example");
    expect(screen.queryByText("needs fresh results")).toBeNull();
    fireEvent.click(screen.getByText("rain?"));
    expect(screen.getByText("GET https://weather.example/f")).toBeTruthy();
    expect(screen.getByText("The agent's reason")).toBeTruthy();
    fireEvent.click(screen.getAllByText("rain?")[0]);
    expect(screen.queryByText("The agent's reason")).toBeNull();
  });

  it("shows the empty text while there are no records", async () => {
    showWith([]);
    expect(await screen.findByText(/Nothing yet\./)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "CSV" })).toBeNull();
  });
});
