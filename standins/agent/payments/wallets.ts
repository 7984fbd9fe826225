// Hot wallets holding USDC on Base, and the Venice balances they top up. The key is random and the
// address is derived from it; deposits arrive only through the test control path.
import { createHash, randomBytes } from "node:crypto";
import { join } from "node:path";
import { badRequest, HttpError } from "../../lib/http.ts";
import { DiskState } from "./disk-state.ts";

interface WalletRecord {
  usdc: number;
  veniceUsd: number;
}

interface WalletState {
  wallets: Record<string, WalletRecord>;
}

export interface WalletSettings {
  /** The smallest top-up Venice takes; absent from the status when null. */
  minimumTopUpUsd: number | null;
  /** The wallet's USDC balance cannot be read (the status answers null). */
  balanceUnreadable: boolean;
}

const MAX_TOP_UP_USD = 1000;
const WALLET_KEY = /^0x[0-9a-f]{64}$/;

export function walletAddress(key: string): string {
  return `0x${createHash("sha256").update(key).digest("hex").slice(0, 40)}`;
}

const cents = (usd: number) => Math.round(usd * 1e6) / 1e6;

export class Wallets {
  private readonly state: DiskState<WalletState>;
  readonly settings: WalletSettings = { minimumTopUpUsd: 5, balanceUnreadable: false };

  constructor(stateDir: string) {
    this.state = new DiskState(join(stateDir, "payments", "wallets.json"), () => ({ wallets: {} }));
  }

  async create(): Promise<{ key: string }> {
    const key = `0x${randomBytes(32).toString("hex")}`;
    await this.state.change((state) => {
      state.wallets[walletAddress(key)] = { usdc: 0, veniceUsd: 0 };
    });
    return { key };
  }

  private async wallet(key: string): Promise<WalletRecord> {
    if (!WALLET_KEY.test(key)) throw badRequest("key is not a wallet key");
    const found = (await this.state.read()).wallets[walletAddress(key)];
    if (!found) throw new HttpError(404, "No wallet with this key.");
    return found;
  }

  async status(key: string) {
    const wallet = await this.wallet(key);
    const minimum = this.settings.minimumTopUpUsd;
    return {
      address: walletAddress(key),
      usdc: this.settings.balanceUnreadable ? null : wallet.usdc,
      venice: {
        balanceUsd: wallet.veniceUsd,
        diemUsd: 0,
        ...(minimum === null ? {} : { minimumTopUpUsd: minimum }),
      },
    };
  }

  /** The test control path: USDC arrives at an address. */
  deposit(address: string, usdc: number): Promise<void> {
    if (!Number.isFinite(usdc) || usdc <= 0) throw badRequest("usdc must be above 0");
    return this.state.change((state) => {
      const wallet = state.wallets[address.toLowerCase()];
      if (!wallet) throw new HttpError(404, "No wallet at this address.");
      wallet.usdc = cents(wallet.usdc + usdc);
    });
  }

  async topUp(key: string, usd: number): Promise<{ paidUsd: number }> {
    await this.wallet(key);
    const minimum = this.settings.minimumTopUpUsd ?? 5;
    if (!Number.isFinite(usd) || usd < minimum || usd > MAX_TOP_UP_USD)
      throw badRequest(`usd must be from ${minimum} to ${MAX_TOP_UP_USD}`);
    return this.state.change((state) => {
      const wallet = state.wallets[walletAddress(key)];
      if (wallet.usdc < usd) throw new HttpError(402, "The wallet holds less than that.");
      wallet.usdc = cents(wallet.usdc - usd);
      wallet.veniceUsd = cents(wallet.veniceUsd + usd);
      return { paidUsd: usd };
    });
  }

  /** Pays a service from the wallet; false when it holds less than the price. */
  pay(key: string, usd: number): Promise<boolean> {
    return this.state.change((state) => {
      const wallet = state.wallets[walletAddress(key)];
      if (!wallet || wallet.usdc < usd) return false;
      wallet.usdc = cents(wallet.usdc - usd);
      return true;
    });
  }
}

/** What a Venice API key can still spend; the stand-in's keys all report the same allowance. */
export function veniceBalance(key: string) {
  if (!key.trim()) throw badRequest("key is required");
  return { diem: { left: 3.2, perDay: 4 }, credits: null, usd: 12.5, canConsume: true };
}
