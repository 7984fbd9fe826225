import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { api } from "../../../src/agent";
import { accountStore, aiProviders } from "../../../src/settings/accounts";
import { checkInvoice } from "../../../src/settings/routstr/followInvoice";
import { PendingInvoiceCard, RoutstrBalance, RoutstrSetup } from "../../../src/settings/routstr";
import { vault } from "../vault";
import { freshSettings } from "../stage";

vi.mock("../../../src/shell/secretStore", async () => ({
  secretStore: (await import("../vault")).vault.store,
}));

const node = "https://node.example.com";
const bolt11 = `lnbc50u1p${"q".repeat(60)}`;
const invoice = { id: "inv-1", bolt11, sats: 5000, expiresAt: "2026-12-14T12:30:00Z" };
const firstInvoice = { node, nodeName: "Node One", ...invoice, model: "qwen3-coder" };

let client: QueryClient;
beforeEach(() => {
  client = freshSettings();
});
afterEach(cleanup);

const show = (element: ReactNode) =>
  render(<QueryClientProvider client={client}>{element}</QueryClientProvider>);
const pending = () => vault.values.get("routstr.pending");
const accounts = () => JSON.parse(vault.values.get("accounts.index") ?? "[]");
const getInvoice = () => screen.getByRole("button", { name: "Get an invoice" }) as HTMLButtonElement;

describe("choosing a node and a model", () => {
  test("an empty node list shows the no-node text and no model list", async () => {
    vi.spyOn(api.routstr, "nodes").mockResolvedValue({ nodes: [] });
    const models = vi.spyOn(api, "models").mockResolvedValue([{ id: "qwen3-coder" }]);
    show(<RoutstrSetup />);
    expect(await screen.findByText(/No node was found just now/)).toBeTruthy();
    expect(models).not.toHaveBeenCalled();
    expect(getInvoice().disabled).toBe(true);
  });

  test("a typed address without a full stop is never looked up nor listed", async () => {
    vi.spyOn(api.routstr, "nodes").mockResolvedValue({ nodes: [{ url: node, name: "Node One" }] });
    const lookup = vi.spyOn(api.routstr, "node").mockResolvedValue({ url: "https://x.example" });
    const models = vi.spyOn(api, "models").mockResolvedValue([{ id: "qwen3-coder" }]);
    show(<RoutstrSetup />);
    await waitFor(() => expect(models).toHaveBeenCalledWith("routstr", false, node));
    models.mockClear();
    fireEvent.change(screen.getByLabelText("Node"), { target: { value: "another" } });
    fireEvent.change(screen.getByLabelText("The node's address"), { target: { value: "http://localhost" } });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(lookup).not.toHaveBeenCalled();
    expect(models).not.toHaveBeenCalled();
    expect(getInvoice().disabled).toBe(true);
  });

  test("the coder model is the default and the first invoice is stored with the lookup's address", async () => {
    vi.spyOn(api.routstr, "nodes").mockResolvedValue({ nodes: [] });
    vi.spyOn(api.routstr, "node").mockResolvedValue({ url: `${node}/`, name: "Typed Node" });
    vi.spyOn(api, "models").mockResolvedValue([
      { id: "llama-4", inputSats: 10 },
      { id: "qwen3-coder", inputSats: 1234.4, outputSats: 5678.6 },
    ]);
    const asked = vi.spyOn(api.routstr, "invoice").mockResolvedValue(invoice);
    show(<RoutstrSetup />);
    await screen.findByText(/No node was found/);
    fireEvent.change(screen.getByLabelText("Node"), { target: { value: "another" } });
    fireEvent.change(screen.getByLabelText("The node's address"), { target: { value: ` ${node} ` } });
    expect(await screen.findByText("about 1,234 sats in and 5,679 out, per million tokens")).toBeTruthy();
    fireEvent.click(getInvoice());
    await waitFor(() => expect(pending()).toBeDefined());
    expect(asked).toHaveBeenCalledWith(node, 5000);
    expect(JSON.parse(pending()!)).toEqual({ ...firstInvoice, node: `${node}/`, nodeName: "Typed Node" });
    expect(await screen.findByText("One invoice is waiting above.")).toBeTruthy();
    expect(getInvoice().disabled).toBe(true);
  });

  test.each([
    ["99", true, true],
    ["2000001", true, true],
    ["", true, false],
    ["100", false, false],
  ])("amount %j: button disabled %s, range hint %s", async (typed, disabled, hint) => {
    vi.spyOn(api.routstr, "nodes").mockResolvedValue({ nodes: [{ url: node, name: "Node One" }] });
    vi.spyOn(api, "models").mockResolvedValue([{ id: "qwen3-coder" }]);
    show(<RoutstrSetup />);
    await screen.findByText(/per million tokens/);
    fireEvent.change(screen.getByLabelText("Amount in sats"), { target: { value: typed } });
    expect(getInvoice().disabled).toBe(disabled);
    expect(screen.queryByText("between 100 and 2,000,000") !== null).toBe(hint);
  });
});

describe("following the pending invoice", () => {
  test("a first invoice paid with a key adds one active account on pi and drops the invoice", async () => {
    vault.reset({ "routstr.pending": JSON.stringify(firstInvoice) });
    const status = vi.spyOn(api.routstr, "status").mockResolvedValue({ state: "paid", key: "sk-balance" });
    const changed = vi.fn();
    show(<PendingInvoiceCard onChanged={changed} />);
    await waitFor(() => expect(changed).toHaveBeenCalledTimes(1));
    expect(status).toHaveBeenCalledWith(node, "inv-1", undefined, 5000);
    const [account] = accounts();
    expect(accounts()).toHaveLength(1);
    expect(account).toMatchObject({
      provider: "routstr",
      label: aiProviders.routstr.label,
      baseUrl: node,
      modelId: "qwen3-coder",
    });
    expect(vault.values.get(`account.${account.id}.key`)).toBe("sk-balance");
    expect(vault.values.get("accounts.active")).toBe(account.id);
    expect(vault.values.get("engine.active")).toBe("pi");
    expect(pending()).toBeUndefined();
    // The account is written before the invoice is deleted.
    expect(vault.writes.indexOf("accounts.index")).toBeLessThan(vault.writes.lastIndexOf("routstr.pending"));
  });

  test("checks of one invoice never overlap, and a key already held adds no second account", async () => {
    const existing = await accountStore.add("routstr", "sk-balance", "m", "Routstr", node);
    let answer: (value: { state: string; key: string }) => void = () => {};
    const status = vi
      .spyOn(api.routstr, "status")
      .mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const onAdded = vi.fn();
    const first = checkInvoice(firstInvoice, client, onAdded);
    const second = checkInvoice(firstInvoice, client, onAdded);
    await waitFor(() => expect(status).toHaveBeenCalledTimes(1));
    answer({ state: "paid", key: "sk-balance" });
    expect(await first).toBe("paid");
    expect(await second).toBe("paid");
    expect(accounts().map((account: { id: string }) => account.id)).toEqual([existing.id]);
    expect(onAdded).toHaveBeenCalledTimes(1);
  });

  test("paid without a key keeps the invoice and warns", async () => {
    vault.reset({ "routstr.pending": JSON.stringify(firstInvoice) });
    vi.spyOn(api.routstr, "status").mockResolvedValue({ state: "paid" });
    show(<PendingInvoiceCard onChanged={vi.fn()} />);
    expect(await screen.findByText("Paid, but the node gave no key")).toBeTruthy();
    expect(screen.getByText(/write to the people who run Node One/)).toBeTruthy();
    expect(pending()).toBeDefined();
    expect(accounts()).toEqual([]);
  });

  test("a pending invoice shows its QR code, and an expired one asks again only when told", async () => {
    vault.reset({ "routstr.pending": JSON.stringify(firstInvoice) });
    const status = vi.spyOn(api.routstr, "status").mockResolvedValue({ state: "pending" });
    show(<PendingInvoiceCard onChanged={vi.fn()} />);
    expect(await screen.findByText("Pay 5,000 sats to start a balance at Node One")).toBeTruthy();
    expect(await screen.findByAltText("The invoice as a QR code")).toBeTruthy();
    expect(screen.getByText(`${bolt11.slice(0, 26)}…`)).toBeTruthy();
    status.mockResolvedValue({ state: "expired" });
    fireEvent.click(screen.getByRole("button", { name: /Check again/ }));
    expect(await screen.findByText("This invoice has run out")).toBeTruthy();
    const calls = status.mock.calls.length;
    fireEvent.click(screen.getByRole("button", { name: /Check again/ }));
    await waitFor(() => expect(status).toHaveBeenCalledTimes(calls + 1));
  });

  test("forgetting asks first and deletes without asking the node", async () => {
    vault.reset({ "routstr.pending": JSON.stringify(firstInvoice) });
    const status = vi.spyOn(api.routstr, "status").mockResolvedValue({ state: "expired" });
    show(<PendingInvoiceCard onChanged={vi.fn()} />);
    fireEvent.click(await screen.findByRole("button", { name: "Forget this invoice" }));
    expect(screen.getByText(/a paid invoice that is forgotten cannot give you its key/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Forget it" }));
    await waitFor(() => expect(screen.queryByText("This invoice has run out")).toBeNull());
    expect(pending()).toBeUndefined();
    expect(status).toHaveBeenCalledTimes(1);
  });

  test("a paid top-up drops the invoice and reads the balance again; no account is added", async () => {
    const account = await accountStore.add("routstr", "sk-old", "m", "Routstr", node);
    vault.values.set(
      "routstr.pending",
      JSON.stringify({ ...firstInvoice, model: undefined, accountId: account.id }),
    );
    const status = vi.spyOn(api.routstr, "status").mockResolvedValue({ state: "paid" });
    const balance = vi.spyOn(api.routstr, "balance").mockResolvedValue({ sats: 100, reservedSats: 0 });
    vi.spyOn(api.routstr, "confidential").mockResolvedValue({ offer: null });
    show(<RoutstrBalance accountId={account.id} node={node} />);
    await waitFor(() => expect(balance).toHaveBeenCalledTimes(1));
    show(<PendingInvoiceCard onChanged={vi.fn()} />);
    await waitFor(() => expect(pending()).toBeUndefined());
    expect(status).toHaveBeenCalledWith(node, "inv-1", "sk-old", 5000);
    await waitFor(() => expect(balance).toHaveBeenCalledTimes(2));
    expect(accounts()).toHaveLength(1);
  });
});

describe("the balance panel", () => {
  async function withBalance(sats: number) {
    const account = await accountStore.add("routstr", "sk-b", "m", "Routstr", node);
    vi.spyOn(api.routstr, "balance").mockResolvedValue({ sats, reservedSats: sats > 0 ? 200 : 0 });
    vi.spyOn(api.routstr, "confidential").mockResolvedValue({ offer: null });
    show(<RoutstrBalance accountId={account.id} node={node} />);
    return account;
  }

  test("withdrawing asks twice and pays the typed address", async () => {
    const withdraw = vi
      .spyOn(api.routstr, "withdraw")
      .mockResolvedValue({ sats: 4800, recipient: "me@wallet.example" });
    await withBalance(4800);
    expect(
      await screen.findByText("· Balance 4,800 sats (200 sats held by requests under way)"),
    ).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Show the last withdrawal again" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Withdraw what is left" }));
    fireEvent.click(screen.getByRole("button", { name: "Withdraw" }));
    fireEvent.change(screen.getByLabelText("Lightning address"), {
      target: { value: " me@wallet.example " },
    });
    expect(screen.queryByRole("button", { name: "Withdraw 4,800 sats" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Withdraw" }));
    expect(screen.getByText("This empties the balance at the node and pays me@wallet.example.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Withdraw 4,800 sats" }));
    expect(await screen.findByText("4,800 sats sent to me@wallet.example.")).toBeTruthy();
    expect(withdraw).toHaveBeenCalledWith(node, "sk-b", "me@wallet.example");
    expect(screen.queryByLabelText("Lightning address")).toBeNull();
  });

  test("at 0 the last withdrawal's token can be shown again, and no withdraw panel is offered", async () => {
    const withdraw = vi
      .spyOn(api.routstr, "withdraw")
      .mockResolvedValue({ sats: 4800, token: "cashuAtoken" });
    await withBalance(0);
    const again = await screen.findByRole("button", { name: "Show the last withdrawal again" });
    expect(screen.queryByRole("button", { name: "Withdraw what is left" })).toBeNull();
    fireEvent.click(again);
    expect(await screen.findByText("cashuAtoken")).toBeTruthy();
    expect(withdraw).toHaveBeenCalledWith(node, "sk-b", undefined);
    expect(screen.getByRole("button", { name: "Copy the token" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Show the last withdrawal again" })).toBeNull();
  });

  test("a key missing from the vault is said in red and nothing is asked of the node", async () => {
    const balance = vi.spyOn(api.routstr, "balance");
    vi.spyOn(api.routstr, "confidential").mockResolvedValue({ offer: null });
    vault.values.set("accounts.index", JSON.stringify([{ id: "gone", provider: "routstr", modelId: "" }]));
    show(<RoutstrBalance accountId="gone" node={node} />);
    expect(await screen.findByText("The key of this balance is not in the keychain any more.")).toBeTruthy();
    expect(balance).not.toHaveBeenCalled();
  });

  test("adding asks with the key and stores an invoice for the account under the host name", async () => {
    const asked = vi.spyOn(api.routstr, "invoice").mockResolvedValue(invoice);
    const account = await withBalance(10);
    fireEvent.change(await screen.findByLabelText("Amount in sats"), { target: { value: "2,500" } });
    fireEvent.click(getInvoice());
    await waitFor(() => expect(pending()).toBeDefined());
    expect(asked).toHaveBeenCalledWith(node, 2500, "sk-b");
    expect(JSON.parse(pending()!)).toEqual({
      node,
      nodeName: "node.example.com",
      ...invoice,
      accountId: account.id,
    });
    await waitFor(() => expect(getInvoice().disabled).toBe(true));
  });
});

describe("confidential mode", () => {
  const offer = { nodePubkey: `npub${"a".repeat(40)}end123`, host: "api.provider.example", maxTokens: 16384 };

  test("ticking pins the offer; a changed host then shows the amber text and keeps the old pin", async () => {
    const account = await accountStore.add("routstr", "sk-c", "m", "Routstr", node);
    vi.spyOn(api.routstr, "balance").mockResolvedValue({ sats: 10, reservedSats: 0 });
    const asked = vi.spyOn(api.routstr, "confidential").mockResolvedValue({ offer });
    show(<RoutstrBalance accountId={account.id} node={node} />);
    const box = (await screen.findByRole("checkbox", { name: /Confidential mode/ })) as HTMLInputElement;
    expect(screen.getByText(/Requests are limited to 16,384 tokens of answer/)).toBeTruthy();
    fireEvent.click(box);
    await waitFor(() =>
      expect(accounts()[0].confidential).toEqual({ nodePubkey: offer.nodePubkey, host: offer.host }),
    );
    expect(await screen.findByTitle(offer.nodePubkey)).toHaveProperty("textContent", "npubaaaaaaaa…end123");
    asked.mockResolvedValue({ offer: { ...offer, host: "moved.example" } });
    await client.invalidateQueries();
    expect(await screen.findByText(/The node now names a different key or provider/)).toBeTruthy();
    expect(accounts()[0].confidential.host).toBe(offer.host);
    expect(screen.getByText(/The agent speaks to api.provider.example itself/)).toBeTruthy();
  });

  test("a pin without an offer any more says so; no pin and no offer shows nothing", async () => {
    const pinned = await accountStore.add("routstr", "sk-p", "m", "Routstr", node);
    await accountStore.setConfidential(pinned.id, { nodePubkey: offer.nodePubkey, host: offer.host });
    vi.spyOn(api.routstr, "balance").mockResolvedValue({ sats: 10, reservedSats: 0 });
    vi.spyOn(api.routstr, "confidential").mockRejectedValue(new Error("node down"));
    show(<RoutstrBalance accountId={pinned.id} node={node} />);
    expect(await screen.findByText(/This node does not offer confidential mode right now/)).toBeTruthy();
    cleanup();
    const plain = await accountStore.add("routstr", "sk-q", "m", "Routstr", "https://other.example");
    show(<RoutstrBalance accountId={plain.id} node="https://other.example" />);
    await screen.findByText(/This balance lives at this node/);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.queryByText("Confidential mode")).toBeNull();
  });
});
