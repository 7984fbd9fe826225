// The agent's spending rails: Routstr nodes paid over Lightning, the Venice wallet, the services it
// may pay and the log of what it paid. Keys and credentials travel only in request bodies.
import { escaped, send } from "./endpoint";
import { isPlainRecord, numberOf, outside, textOf, type OutsideRecord } from "./outside";
import { agentJson } from "./request";

export interface RoutstrNode {
  url: string;
  name: string;
}

export interface NodeFacts {
  url?: string;
  name?: string;
}

export interface ConfidentialOffer {
  nodePubkey: string;
  host: string;
  maxTokens?: number;
}

export interface RoutstrInvoice {
  id: string;
  bolt11: string;
  sats: number;
  expiresAt: string | number;
}

export interface InvoiceStatus {
  state: string;
  key?: string;
}

export interface NodeBalance {
  sats: number;
  reservedSats: number;
}

export interface WithdrawResult {
  sats: number;
  token?: string;
  recipient?: string;
}

export interface VeniceWalletStatus {
  address: string;
  usdc: number | null;
  venice: { balanceUsd: number; diemUsd: number; minimumTopUpUsd?: number } | null;
}

export interface VeniceBalanceReport {
  diem: { left: number; perDay: number } | null;
  credits: number | null;
  usd: number;
  canConsume: boolean;
}

export type VendorState = "approved" | "blocked";

export interface VendorEntry {
  host: string;
  state: VendorState;
  payTo: string[];
}

export interface PaidService {
  url: string;
  usd: number;
  payers30d: number;
  description: string;
}

export interface PurchaseJudge {
  provider: string;
  source: string;
  latencyMs?: number;
  answers: Record<string, unknown>;
}

/** One purchase the agent made or did not make; `source` is the record exactly as the agent gave it. */
export interface PaymentRecord {
  id: string;
  at: string;
  decision: {
    outcome: string;
    by: string;
    reason: string;
    asked: boolean;
    approved?: boolean;
    autonomous?: boolean;
    dial: string;
    judge?: PurchaseJudge;
  };
  price: { usd: number; asset: string; network: string; payTo: string; tx?: string };
  service: {
    host: string;
    url: string;
    method: string;
    payers30d?: number;
    firstTime?: boolean;
    description?: string;
  };
  need: string;
  request: string;
  considered?: string;
  engine?: string;
  model?: string;
  projectId?: string;
  runId: string;
  budget: { runBeforeUsd: number; perRunUsd: number; dayBeforeUsd: number; perDayUsd: number };
  result?: { status: string; ms: number; bytes: number };
  source: unknown;
}

const isVendorState = (value: unknown): value is VendorState => value === "approved" || value === "blocked";

function readNode(raw: unknown): RoutstrNode | undefined {
  const node = outside(raw);
  const url = node.text("url");
  return url === undefined ? undefined : { url, name: node.text("name") ?? "" };
}

function readVendor(raw: unknown): VendorEntry | undefined {
  const vendor = outside(raw);
  const host = vendor.text("host");
  const state = vendor.value("state");
  if (host === undefined || !isVendorState(state)) return undefined;
  return { host, state, payTo: vendor.texts("payTo") };
}

function readService(raw: unknown): PaidService | undefined {
  const service = outside(raw);
  const url = service.text("url");
  if (url === undefined) return undefined;
  return {
    url,
    usd: service.number("usd") ?? 0,
    payers30d: service.number("payers30d") ?? 0,
    description: service.text("description") ?? "",
  };
}

function readJudge(judge: OutsideRecord): PurchaseJudge | undefined {
  if (!judge.isRecord) return undefined;
  const answers = judge.value("answers");
  return {
    provider: judge.text("provider") ?? "",
    source: judge.text("source") ?? "",
    latencyMs: judge.number("latencyMs"),
    answers: isPlainRecord(answers) ? answers : {},
  };
}

function readResult(result: OutsideRecord): PaymentRecord["result"] {
  if (!result.isRecord) return undefined;
  return {
    status: result.text("status") ?? "",
    ms: result.number("ms") ?? 0,
    bytes: result.number("bytes") ?? 0,
  };
}

export function readPaymentRecord(raw: unknown): PaymentRecord | undefined {
  const record = outside(raw);
  if (!record.isRecord) return undefined;
  const decision = record.record("decision");
  const price = record.record("price");
  const service = record.record("service");
  const budget = record.record("budget");
  return {
    id: record.text("id") ?? "",
    at: record.text("at") ?? "",
    decision: {
      outcome: decision.text("outcome") ?? "",
      by: decision.text("by") ?? "",
      reason: decision.text("reason") ?? "",
      asked: decision.boolean("asked") ?? false,
      approved: decision.boolean("approved"),
      autonomous: decision.boolean("autonomous"),
      dial: decision.text("dial") ?? "",
      judge: readJudge(decision.record("judge")),
    },
    price: {
      usd: price.number("usd") ?? 0,
      asset: price.text("asset") ?? "",
      network: price.text("network") ?? "",
      payTo: price.text("payTo") ?? "",
      tx: price.text("tx"),
    },
    service: {
      host: service.text("host") ?? "",
      url: service.text("url") ?? "",
      method: service.text("method") ?? "",
      payers30d: service.number("payers30d"),
      firstTime: service.boolean("firstTime"),
      description: service.text("description"),
    },
    need: record.text("need") ?? "",
    request: record.text("request") ?? "",
    considered: record.text("considered"),
    engine: record.text("engine"),
    model: record.text("model"),
    projectId: record.text("projectId"),
    runId: record.text("runId") ?? "",
    budget: {
      runBeforeUsd: budget.number("runBeforeUsd") ?? 0,
      perRunUsd: budget.number("perRunUsd") ?? 0,
      dayBeforeUsd: budget.number("dayBeforeUsd") ?? 0,
      perDayUsd: budget.number("perDayUsd") ?? 0,
    },
    result: readResult(record.record("result")),
    source: raw,
  };
}

function readVeniceStatus(raw: unknown): VeniceWalletStatus {
  const status = outside(raw);
  const venice = status.record("venice");
  return {
    address: status.text("address") ?? "",
    usdc: status.number("usdc") ?? null,
    venice: venice.isRecord
      ? {
          balanceUsd: venice.number("balanceUsd") ?? 0,
          diemUsd: venice.number("diemUsd") ?? 0,
          minimumTopUpUsd: venice.number("minimumTopUpUsd"),
        }
      : null,
  };
}

function readVeniceBalance(raw: unknown): VeniceBalanceReport {
  const report = outside(raw);
  const diem = report.record("diem");
  return {
    diem: diem.isRecord ? { left: diem.number("left") ?? 0, perDay: diem.number("perDay") ?? 0 } : null,
    credits: report.number("credits") ?? null,
    usd: report.number("usd") ?? 0,
    canConsume: report.boolean("canConsume") ?? false,
  };
}

const vendorList = async (init?: RequestInit) => ({
  vendors: outside(await agentJson("/payments/vendors", init)).list("vendors", readVendor),
});

export const routstrEndpoints = {
  nodes: async (refresh = false) => ({
    nodes: outside(await agentJson(refresh ? "/routstr/nodes?refresh=1" : "/routstr/nodes")).list(
      "nodes",
      readNode,
    ),
  }),
  node: async (node: string): Promise<NodeFacts> => {
    const facts = outside(await agentJson("/routstr/node", send("POST", { node })));
    return { url: facts.text("url"), name: facts.text("name") };
  },
  confidential: async (node: string): Promise<{ offer: ConfidentialOffer | null }> => {
    const offer = outside(await agentJson("/routstr/confidential", send("POST", { node }))).record("offer");
    const nodePubkey = offer.text("nodePubkey");
    const host = offer.text("host");
    return {
      offer:
        nodePubkey === undefined || host === undefined
          ? null
          : { nodePubkey, host, maxTokens: offer.number("maxTokens") },
    };
  },
  invoice: async (node: string, sats: number, key?: string): Promise<RoutstrInvoice> => {
    const invoice = outside(await agentJson("/routstr/invoice", send("POST", { node, sats, key })));
    const expiresAt = invoice.value("expiresAt");
    return {
      id: invoice.text("id") ?? "",
      bolt11: invoice.text("bolt11") ?? "",
      sats: invoice.number("sats") ?? sats,
      expiresAt: textOf(expiresAt) ?? numberOf(expiresAt) ?? "",
    };
  },
  status: async (node: string, id: string, key: string | undefined, sats: number): Promise<InvoiceStatus> => {
    const status = outside(await agentJson("/routstr/invoice/status", send("POST", { node, id, key, sats })));
    return { state: status.text("state") ?? "", key: status.text("key") };
  },
  balance: async (node: string, key: string): Promise<NodeBalance> => {
    const balance = outside(await agentJson("/routstr/balance", send("POST", { node, key })));
    return { sats: balance.number("sats") ?? 0, reservedSats: balance.number("reservedSats") ?? 0 };
  },
  withdraw: async (node: string, key: string, lightningAddress?: string): Promise<WithdrawResult> => {
    const result = outside(
      await agentJson("/routstr/withdraw", send("POST", { node, key, lightningAddress })),
    );
    return {
      sats: result.number("sats") ?? 0,
      token: result.text("token"),
      recipient: result.text("recipient"),
    };
  },
};

export const veniceEndpoints = {
  newWallet: async (): Promise<{ key: string }> => {
    const key = outside(await agentJson("/venice/wallet", { method: "POST" })).text("key");
    if (key === undefined) throw new Error("The agent did not answer with a wallet key.");
    return { key };
  },
  status: async (key: string) =>
    readVeniceStatus(await agentJson("/venice/wallet/status", send("POST", { key }))),
  balance: async (key: string) =>
    readVeniceBalance(await agentJson("/venice/balance", send("POST", { key }))),
  /** `paidUsd` is absent when the answer does not say what was added. */
  topUp: async (key: string, usd: number): Promise<{ paidUsd?: number }> => ({
    paidUsd: outside(await agentJson("/venice/wallet/top-up", send("POST", { key, usd }))).number("paidUsd"),
  }),
};

export const paymentEndpoints = {
  routstr: routstrEndpoints,
  venice: veniceEndpoints,
  vendors: () => vendorList(),
  setVendor: (host: string, state: VendorState | null) => vendorList(send("PUT", { host, state })),
  paidServices: async (query: string) => ({
    services: outside(await agentJson(`/payments/services?q=${escaped(query)}`)).list(
      "services",
      readService,
    ),
  }),
  payments: async (days = 30) => ({
    payments: outside(await agentJson(`/payments?days=${days}`)).list("payments", readPaymentRecord),
  }),
};

export const paymentKeys = {
  payments: (days: number) => ["payments", days] as const,
  vendors: ["vendors"] as const,
  paidServices: (term: string) => ["paid-services", term] as const,
  walletStatus: (key: string) => ["spending-wallet-status", key] as const,
  routstrNodes: ["routstr-nodes"] as const,
  routstrNode: (address: string) => ["routstr-node", address] as const,
  routstrBalance: (node: string, accountId: string) => ["routstr-balance", node, accountId] as const,
  routstrConfidential: (node: string) => ["routstr-confidential", node] as const,
  routstrInvoiceStatus: (invoiceId: string) => ["routstr-invoice-status", invoiceId] as const,
  veniceStatus: (accountId: string) => ["venice-wallet", accountId] as const,
  veniceBalance: (accountId: string) => ["venice-balance", accountId] as const,
};
