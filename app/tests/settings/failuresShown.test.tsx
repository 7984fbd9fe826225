// Settings actions whose call fails, and answers that do not hold what they should: each says what
// failed, in red beside its control, with no unhandled rejection and never as a success.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { api } from "../../src/agent";
import { accountStore, type AiAccount } from "../../src/settings/accounts";
import { AccountRow } from "../../src/settings/ai/AccountRow";
import { AiSection } from "../../src/settings/ai/AiSection";
import { CliAndTokens, noTokenMessage } from "../../src/settings/cli/CliAndTokens";
import { CloudAgentsSection } from "../../src/settings/cloud/CloudAgentsSection";
import { NativeEnginesSection } from "../../src/settings/native-engines";
import { checkInvoice } from "../../src/settings/routstr/followInvoice";
import { PendingInvoiceCard, RoutstrBalance, RoutstrSetup } from "../../src/settings/routstr";
import { AgentSpendingSection } from "../../src/settings/spending/AgentSpendingSection";
import { spendingSettings } from "../../src/settings/spending/spendingSettings";
import { topUpUnknownMessage, VeniceWallet } from "../../src/settings/venice";
import { vault } from "./vault";
import { freshSettings } from "./stage";

vi.mock("../../src/shell/secretStore", async () => ({ secretStore: (await import("./vault")).vault.store }));
vi.mock("../../src/shell/opener", () => ({ openExternal: vi.fn(async () => {}) }));
vi.mock("../../src/settings/purchases/SectionLink", () => ({ SectionLink: () => null }));

const refused = () => Promise.reject(new Error("The keychain refused."));
const node = "https://node.example.com";
const offer = { nodePubkey: `npub${"a".repeat(40)}end123`, host: "api.provider.example", maxTokens: 100 };
const pendingFirst = {
  node,
  nodeName: "Node One",
  id: "inv-1",
  bolt11: `lnbc${"q".repeat(40)}`,
  sats: 5000,
  expiresAt: "2026-12-14T12:30:00Z",
  model: "m1",
};

let client: QueryClient;
beforeEach(() => {
  client = freshSettings();
  vi.spyOn(api, "models").mockResolvedValue([
    { id: "m1", name: "Model One", inputUsd: 1, outputUsd: 2 },
    { id: "m2", name: "Model Two", inputUsd: 1, outputUsd: 2 },
  ]);
  vi.spyOn(api, "hostedAgent").mockResolvedValue({ available: false, models: [] });
  vi.spyOn(api, "engines").mockResolvedValue([]);
});
afterEach(cleanup);

const show = (element: ReactElement) =>
  render(<QueryClientProvider client={client}>{element}</QueryClientProvider>);
const click = async (name: string | RegExp) => fireEvent.click(await screen.findByRole("button", { name }));
const account = async (provider: string, node?: string): Promise<AiAccount> =>
  accountStore.add(provider, "sk-1", "m1", provider, node);

interface Case {
  name: string;
  /** Sets up the data and the failure; answers what to draw. */
  arrange: () => Promise<ReactElement>;
  act: () => Promise<unknown>;
  shows: string | RegExp;
}

describe("a failed action shows its message in red beside its control", () => {
  test.each<Case>([
    {
      name: "Routstr: Find nodes",
      arrange: async () => {
        vi.spyOn(api.routstr, "nodes").mockImplementation(async (refresh?: boolean) => {
          if (refresh) throw new Error("No node answered.");
          return { nodes: [] };
        });
        return <RoutstrSetup />;
      },
      act: () => click(/Find nodes/),
      shows: "No node answered.",
    },
    {
      name: "Routstr: Confidential mode",
      arrange: async () => {
        const routstr = await account("routstr", node);
        vi.spyOn(api.routstr, "balance").mockResolvedValue({ sats: 10, reservedSats: 0 });
        vi.spyOn(api.routstr, "confidential").mockResolvedValue({ offer });
        vi.spyOn(accountStore, "setConfidential").mockImplementation(refused);
        return <RoutstrBalance accountId={routstr.id} node={node} />;
      },
      act: async () => fireEvent.click(await screen.findByRole("checkbox", { name: /Confidential mode/ })),
      shows: "The keychain refused.",
    },
    {
      name: "Routstr: Forget it",
      arrange: async () => {
        vault.values.set("routstr.pending", JSON.stringify(pendingFirst));
        vi.spyOn(api.routstr, "status").mockResolvedValue({ state: "expired" });
        vi.spyOn(vault.store, "delete").mockImplementation(refused);
        return <PendingInvoiceCard onChanged={() => {}} />;
      },
      act: async () => {
        await click("Forget this invoice");
        await click("Forget it");
      },
      shows: "The keychain refused.",
    },
    {
      name: "account: Remove",
      arrange: async () => {
        const plain = await account("anthropic");
        vi.spyOn(accountStore, "remove").mockImplementation(refused);
        return <AccountRow account={plain} active={false} onlyAccount={false} expired={false} />;
      },
      act: () => click("Remove"),
      shows: "The keychain refused.",
    },
    {
      name: "account: Use this",
      arrange: async () => {
        const plain = await account("anthropic");
        vi.spyOn(accountStore, "setActive").mockImplementation(refused);
        return <AccountRow account={plain} active={false} onlyAccount={false} expired={false} />;
      },
      act: () => click("Use this"),
      shows: "The keychain refused.",
    },
    {
      name: "account: model change",
      arrange: async () => {
        const plain = await account("anthropic");
        vi.spyOn(accountStore, "setModel").mockImplementation(refused);
        return <AccountRow account={plain} active={false} onlyAccount={false} expired={false} />;
      },
      act: async () => {
        await click(/Model One/);
        fireEvent.click(within(screen.getByRole("listbox")).getByText("Model Two"));
      },
      shows: "The keychain refused.",
    },
    {
      name: "the default engine",
      arrange: async () => {
        vi.spyOn(accountStore, "setEngine").mockImplementation(refused);
        return <AiSection />;
      },
      act: async () => {
        const card = await screen.findByTestId("engine-card-claude-code");
        fireEvent.click(within(card).getByRole("radio"));
      },
      shows: "The keychain refused.",
    },
    {
      name: "cloud credentials: Save",
      arrange: async () => {
        vi.spyOn(vault.store, "set").mockImplementation(refused);
        return <CloudAgentsSection />;
      },
      act: async () => {
        fireEvent.change(await screen.findByLabelText("Agent address"), {
          target: { value: "https://a:4747" },
        });
        fireEvent.change(screen.getByLabelText("Agent token"), { target: { value: "t" } });
        const form = screen.getByLabelText("Agent token").closest("form")!;
        fireEvent.click(within(form).getByRole("button", { name: "Save" }));
      },
      shows: "The keychain refused.",
    },
    {
      name: "cloud credentials: Remove",
      arrange: async () => {
        vault.values.set("cloud.e2b", JSON.stringify({ apiKey: "e2b_1" }));
        vi.spyOn(vault.store, "delete").mockImplementation(refused);
        return <CloudAgentsSection />;
      },
      act: () => click("Remove"),
      shows: "The keychain refused.",
    },
    {
      name: "a spending field",
      arrange: async () => {
        vi.spyOn(api, "vendors").mockResolvedValue({ vendors: [] });
        vi.spyOn(api, "payments").mockResolvedValue({ payments: [] });
        vi.spyOn(spendingSettings, "change").mockImplementation(refused);
        return <AgentSpendingSection />;
      },
      act: async () => fireEvent.click(await screen.findByRole("radio", { name: /Balanced/ })),
      shows: "The keychain refused.",
    },
    {
      name: "the Unreal C++ install",
      arrange: async () => {
        vi.spyOn(api, "toolchains").mockResolvedValue({
          unity: { cli: true, editors: [] },
          unreal: { editors: [], cpp: { ready: false, needs: "MSVC", install: "vs" } },
          cppInstall: { state: "idle" },
        });
        vi.spyOn(api, "installUnrealCpp").mockRejectedValue(new Error("The installer is busy."));
        return <NativeEnginesSection />;
      },
      act: () => click("Install Visual Studio with the C++ tools"),
      shows: "The installer is busy.",
    },
  ])("$name", async ({ arrange, act, shows }) => {
    show(await arrange());
    await act();
    const message = await screen.findByText(shows);
    expect(message.closest(".text-red-400") ?? message.querySelector(".text-red-400")).not.toBeNull();
  });
});

describe("a failure is never drawn as a success", () => {
  test.each<Case>([
    {
      name: "a token creation answered without the token",
      arrange: async () => {
        vi.spyOn(api.cli, "get").mockResolvedValue({});
        vi.spyOn(api.tokens, "list").mockResolvedValue([]);
        vi.spyOn(api.tokens, "create").mockResolvedValue({ token: "" });
        return <CliAndTokens />;
      },
      act: async () => {
        fireEvent.change(await screen.findByPlaceholderText("What it is for"), { target: { value: "ci" } });
        await click("Create token");
      },
      shows: noTokenMessage,
    },
    {
      name: "a top-up answered without the amount added",
      arrange: async () => {
        const wallet = await account("venice-wallet");
        vi.spyOn(api.venice, "status").mockResolvedValue({
          address: "0xabc",
          usdc: 50,
          venice: { balanceUsd: 3, diemUsd: 0, minimumTopUpUsd: 5 },
        });
        vi.spyOn(api.venice, "topUp").mockResolvedValue({});
        return <VeniceWallet accountId={wallet.id} />;
      },
      act: async () => {
        await click("Add to the Venice balance");
        await click(/^Send /);
      },
      shows: topUpUnknownMessage,
    },
  ])("$name", async ({ arrange, act, shows }) => {
    show(await arrange());
    await act();
    expect(await screen.findByText(shows)).toBeTruthy();
    expect(screen.queryByText(/Copy it now|In the last 30 days|Added /)).toBeNull();
  });

  test("a purchase log that cannot be read says so once the cache's retries are spent", async () => {
    vi.spyOn(api, "vendors").mockResolvedValue({ vendors: [] });
    const payments = vi.spyOn(api, "payments").mockRejectedValue(new Error("The log is locked."));
    vi.useFakeTimers();
    try {
      show(<AgentSpendingSection />);
      // The section keeps the cache's defaults for this read: three retries, at most 7 s in all.
      for (let step = 0; step < 20 && !screen.queryByText("The log is locked."); step++)
        await act(() => vi.advanceTimersByTimeAsync(1_000));
    } finally {
      vi.useRealTimers();
    }
    expect(screen.getByText("The log is locked.")).toBeTruthy();
    expect(payments).toHaveBeenCalledTimes(4);
    expect(screen.queryByText(/In the last 30 days/)).toBeNull();
  });

  test("a paid Routstr invoice whose account could not be put in use is finished by the next check", async () => {
    vault.values.set("routstr.pending", JSON.stringify(pendingFirst));
    vi.spyOn(api.routstr, "status").mockResolvedValue({ state: "paid", key: "sk-balance" });
    const setActive = vi.spyOn(accountStore, "setActive").mockImplementationOnce(refused);
    const added = vi.fn();
    await expect(checkInvoice(pendingFirst, client, added)).rejects.toThrow("The keychain refused.");
    expect(vault.values.get("routstr.pending")).toBeDefined();
    expect(added).not.toHaveBeenCalled();
    expect(await checkInvoice(pendingFirst, client, added)).toBe("paid");
    const [stored] = JSON.parse(vault.values.get("accounts.index")!);
    expect(JSON.parse(vault.values.get("accounts.index")!)).toHaveLength(1);
    expect(setActive).toHaveBeenLastCalledWith(stored.id);
    expect(vault.values.get("accounts.active")).toBe(stored.id);
    expect(vault.values.get("engine.active")).toBe("pi");
    expect(vault.values.get("routstr.pending")).toBeUndefined();
    expect(added).toHaveBeenCalledTimes(1);
  });
});
