import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { api } from "../../src/agent";
import { AddAccountForm, formProviders, startingModel } from "../../src/settings/ai/AddAccountForm";
import { vault } from "./vault";

vi.mock("../../src/shell/secretStore", async () => ({ secretStore: (await import("./vault")).vault.store }));
vi.mock("../../src/shell/opener", () => ({ openExternal: vi.fn(async () => {}) }));

const lists: Record<string, { id: string; name?: string; inputUsd?: number; outputUsd?: number }[]> = {
  anthropic: [{ id: "claude-sonnet-5-5", name: "Claude Sonnet 5.5" }],
  xai: [
    { id: "grok-5", name: "Grok 5" },
    { id: "grok-4.7-fast", name: "Grok 4.7 Fast" },
  ],
  custom: [],
  "venice-wallet": [],
};

beforeEach(() => {
  vi.restoreAllMocks();
  vault.reset();
  vi.spyOn(api, "models").mockImplementation(async (provider) => lists[provider] ?? []);
  vi.spyOn(api.setup, "get").mockResolvedValue(undefined as never);
  vi.spyOn(api.setup, "put").mockResolvedValue(undefined);
});
afterEach(cleanup);

function renderForm(first = true) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <AddAccountForm first={first} />
    </QueryClientProvider>,
  );
}
const choose = (provider: string) =>
  fireEvent.change(screen.getByLabelText("Provider"), { target: { value: provider } });
const accounts = () => JSON.parse(vault.values.get("accounts.index") ?? "[]");

describe("the add form", () => {
  test("offers the providers that take a key, a wallet, a balance or an endpoint, anthropic first", () => {
    expect(formProviders).toEqual([
      "anthropic",
      "openai",
      "openrouter",
      "xai",
      "groq",
      "mistral",
      "google",
      "vercel-ai-gateway",
      "venice",
      "venice-wallet",
      "routstr",
      "custom",
    ]);
  });

  test.each([
    [null, [], "d", "d"],
    [null, [{ id: "a" }, { id: "d" }], "d", "d"],
    [null, [{ id: "a" }, { id: "b" }], "d", "a"],
    ["mine", [{ id: "a" }], "d", "mine"],
  ])("starting model: chosen %s, list %j, default %s gives %s", (chosen, list, fallback, expected) =>
    expect(startingModel(chosen, list, fallback)).toBe(expected),
  );

  test("an Anthropic account needs a key: nothing is stored without one", async () => {
    renderForm();
    expect(screen.getByText("Use an API key, or pay with crypto")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await screen.findByText("Paste the key first.");
    expect(vault.writes).toEqual([]);
  });

  test("a custom endpoint is added without a key, with its base URL, active, engine pi", async () => {
    renderForm();
    choose("custom");
    expect((screen.getByLabelText("Base URL (OpenAI-compatible)") as HTMLInputElement).value).toBe(
      "http://127.0.0.1:11434/v1",
    );
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await waitFor(() => expect(accounts()).toHaveLength(1));
    const [account] = accounts();
    expect(account).toMatchObject({
      provider: "custom",
      modelId: "llama3.1",
      baseUrl: "http://127.0.0.1:11434/v1",
    });
    await waitFor(() => expect(vault.values.get("engine.active")).toBe("pi"));
    expect(vault.values.get("accounts.active")).toBe(account.id);
    expect(vault.values.has(`account.${account.id}.key`)).toBe(false);
  });

  test("a provider whose list lacks its default model starts with the list's first", async () => {
    renderForm(false);
    expect(screen.getByText("Add an API key, or pay with crypto")).toBeTruthy();
    choose("xai");
    await screen.findByRole("button", { name: "Grok 5" });
    fireEvent.change(screen.getByLabelText("Key"), { target: { value: " xai-1 " } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await waitFor(() => expect(accounts()).toHaveLength(1));
    expect(accounts()[0].modelId).toBe("grok-5");
    expect(vault.values.get(`account.${accounts()[0].id}.key`)).toBe("xai-1");
    await waitFor(() => expect((screen.getByLabelText("Key") as HTMLInputElement).value).toBe(""));
  });

  test("a wallet account takes a fresh wallet's key from the agent; a failure shows its message", async () => {
    const wallet = vi.spyOn(api.venice, "newWallet").mockRejectedValueOnce(new Error("wallet service down"));
    renderForm();
    choose("venice-wallet");
    expect(screen.queryByLabelText("Key")).toBeNull();
    expect(screen.getByText(/^The wallet's key is stored in your computer's keychain/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Create the agent's hot wallet" }));
    await screen.findByText("wallet service down");
    expect(accounts()).toEqual([]);
    wallet.mockResolvedValueOnce({ key: "0xabc" });
    fireEvent.click(screen.getByRole("button", { name: "Create the agent's hot wallet" }));
    await waitFor(() => expect(accounts()).toHaveLength(1));
    expect(vault.values.get(`account.${accounts()[0].id}.key`)).toBe("0xabc");
  });

  test("a Routstr balance shows its setup in place of the rest", async () => {
    vi.spyOn(api.routstr, "nodes").mockResolvedValue({ nodes: [] });
    renderForm();
    choose("routstr");
    expect(screen.getByLabelText("Node")).toBeTruthy();
    expect(await screen.findByRole("button", { name: "Get an invoice" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Add" })).toBeNull();
    expect(screen.queryByLabelText("Model id")).toBeNull();
  });
});
