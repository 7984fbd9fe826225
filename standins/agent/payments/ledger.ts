// The user's own list of services, the public catalogue of paid services, and the record of every
// purchase the agent made or did not make. All of it stays on this computer.
import { join } from "node:path";
import { badRequest } from "../../lib/http.ts";
import { DiskState } from "./disk-state.ts";

export type VendorState = "approved" | "blocked";

export interface VendorEntry {
  host: string;
  state: VendorState;
  payTo: string[];
}

export interface CatalogService {
  url: string;
  usd: number;
  payers30d: number;
  description: string;
  payTo: string;
}

interface LedgerState {
  vendors: VendorEntry[];
  payments: Record<string, unknown>[];
}

export const paidCatalog: CatalogService[] = [
  {
    url: "https://search.example/v1/query",
    usd: 0.01,
    payers30d: 412,
    description: "Web search with fresh results, one call per query.",
    payTo: "0x5ea7c4000000000000000000000000000000a11e",
  },
  {
    url: "https://weather.example/forecast",
    usd: 0.002,
    payers30d: 57,
    description: "Hourly weather forecasts for any place.",
    payTo: "0x3ea7e4000000000000000000000000000000b0b0",
  },
  {
    url: "https://images.example/generate",
    usd: 0.4,
    payers30d: 9,
    description: "Image generation from a prompt.",
    payTo: "0x1a6e00000000000000000000000000000000c0de",
  },
  {
    url: "https://fresh.example/api",
    usd: 0.05,
    payers30d: 1,
    description: "A new data service.",
    payTo: "0xf4e5000000000000000000000000000000000001",
  },
];

export const hostOf = (url: string) => new URL(url).host;

export function catalogSearch(query: string): CatalogService[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return [];
  return paidCatalog.filter((service) =>
    words.some((word) => `${service.url} ${service.description}`.toLowerCase().includes(word)),
  );
}

export class Ledger {
  private readonly state: DiskState<LedgerState>;

  constructor(stateDir: string) {
    this.state = new DiskState(join(stateDir, "payments", "ledger.json"), () => ({
      vendors: [],
      payments: [],
    }));
  }

  async vendors(): Promise<VendorEntry[]> {
    return (await this.state.read()).vendors;
  }

  /** Sets or (with a null state) removes a host; answers the whole new list. */
  setVendor(hostText: string, state: VendorState | null, payTo: string[] = []): Promise<VendorEntry[]> {
    const host = hostText.trim().toLowerCase();
    if (!host) throw badRequest("host is required");
    return this.state.change((ledger) => {
      const kept = ledger.vendors.find((entry) => entry.host === host);
      ledger.vendors = ledger.vendors.filter((entry) => entry.host !== host);
      if (state !== null)
        ledger.vendors.push({ host, state, payTo: kept?.payTo.length ? kept.payTo : payTo });
      return ledger.vendors;
    });
  }

  record(payment: Record<string, unknown>): Promise<void> {
    return this.state.change((ledger) => {
      ledger.payments.push(payment);
    });
  }

  /** The records of the last `days` days, newest first. */
  async payments(days: number): Promise<Record<string, unknown>[]> {
    const since = Date.now() - days * 86_400_000;
    return (await this.state.read()).payments
      .filter((payment) => Date.parse(String(payment.at)) >= since)
      .reverse();
  }

  /** What was paid since a time (ISO), optionally within one run. */
  async spentSince(sinceIso: string, runId?: string): Promise<number> {
    let sum = 0;
    for (const payment of (await this.state.read()).payments) {
      const decision = payment.decision as { outcome?: string };
      if (decision.outcome !== "paid" || String(payment.at) < sinceIso) continue;
      if (runId !== undefined && payment.runId !== runId) continue;
      sum += (payment.price as { usd: number }).usd;
    }
    return sum;
  }
}
