import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { api } from "../../src/agent";
import type { AiAccount } from "../../src/settings/accounts";
import { AccountRow, type AccountRowProps } from "../../src/settings/ai/AccountRow";
import { vault } from "./vault";

vi.mock("../../src/shell/secretStore", async () => ({ secretStore: (await import("./vault")).vault.store }));
vi.mock("../../src/shell/opener", () => ({ openExternal: vi.fn(async () => {}) }));

const account = (provider: string, extra: Partial<AiAccount> = {}): AiAccount => ({
  id: "a1",
  provider,
  label: `${provider} label`,
  modelId: "m1",
  ...extra,
});

beforeEach(() => {
  vi.restoreAllMocks();
  vi.spyOn(api, "models").mockResolvedValue([{ id: "m1", name: "Model One", inputUsd: 3, outputUsd: 15 }]);
  vi.spyOn(api, "hostedAgent").mockResolvedValue({ available: false, models: [] });
  vi.spyOn(api.setup, "get").mockResolvedValue(undefined as never);
  vi.spyOn(api.setup, "put").mockResolvedValue(undefined);
});
afterEach(cleanup);

function renderRow(props: Partial<AccountRowProps> & { account: AiAccount }) {
  vault.reset({ "accounts.index": JSON.stringify([props.account]), "accounts.active": props.account.id });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <AccountRow active={false} onlyAccount={false} expired={false} {...props} />
    </QueryClientProvider>,
  );
}
const buttons = () => screen.queryAllByRole("button").map((button) => button.textContent);

describe("an account row", () => {
  test("an account of an unknown provider shows its label and Remove only", () => {
    renderRow({ account: account("tomorrow-ai") });
    expect(screen.getByText("tomorrow-ai label")).toBeTruthy();
    expect(buttons()).toEqual(["Remove"]);
    expect(screen.queryByText("Model")).toBeNull();
  });

  test.each<[Partial<AccountRowProps>, string[], boolean]>([
    [{ onlyAccount: true, active: true }, ["Remove"], false],
    [{ active: true }, ["Remove"], true],
    [{ active: false }, ["Use this", "Remove"], false],
  ])("%j: buttons %j, in use %s", async (props, expected, inUse) => {
    renderRow({ account: account("anthropic"), ...props });
    await screen.findByText("$3 · $15 per million tokens");
    expect(buttons().filter((text) => text !== "Model One")).toEqual(expected);
    expect(screen.queryByText("in use") !== null).toBe(inUse);
    expect(screen.getByText("anthropic label — key saved")).toBeTruthy();
  });

  test("an expired ChatGPT account asks for a sign-in and shows no model", () => {
    renderRow({ account: account("openai-codex"), expired: true });
    expect(screen.getByText("ChatGPT sign-in is needed")).toBeTruthy();
    expect(buttons()).toEqual(["Sign in again", "Sign out"]);
    expect(screen.queryByText("Model")).toBeNull();
  });

  test("signing out of ChatGPT signs out at the agent first; its failure does not stop the removal", async () => {
    const logout = vi.spyOn(api.auth, "logout").mockRejectedValue(new Error("agent gone"));
    renderRow({ account: account("openai-codex") });
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    await waitFor(() => expect(vault.values.get("accounts.index")).toBe("[]"));
    expect(logout).toHaveBeenCalledExactlyOnceWith("openai-codex");
  });

  test("a wallet account is removed only after the second confirmation", async () => {
    renderRow({ account: account("venice-wallet") });
    vault.values.set("account.a1.key", "0xkey");
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    expect(screen.getByRole("alert").textContent).toContain(
      "Removing this deletes the wallet's key from this computer.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Keep it" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(vault.values.get("account.a1.key")).toBe("0xkey");
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove the wallet" }));
    await waitFor(() => expect(vault.values.has("account.a1.key")).toBe(false));
  });

  test("a hosted account says when the hosted agent is not available", async () => {
    renderRow({ account: account("quillmoor") });
    await screen.findByText(
      "Not available right now. Runs fall back to nothing: choose another account for the time being.",
    );
    expect(screen.getByText("Quillmoor agent, paid in Credits")).toBeTruthy();
    expect(screen.queryByText(/per million tokens/)).toBeNull();
  });
});
