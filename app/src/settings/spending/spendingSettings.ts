// The spending record in the vault, the hot wallet's key, and the `spending` member of a run.
import { secretStore } from "../../shell/secretStore";
import { serialQueue } from "../store/serialQueue";
import { readSpendingRecord, type SpendingSettings } from "./spendingRecord";
import { teamSpendingPolicy, type SignedTeamPolicy } from "./teamPolicy";

export const spendingNames = {
  settings: "spending.settings",
  walletKey: "spending.wallet.key",
};

export interface RunSpending {
  dial: string;
  perPurchaseUsd: number;
  perRunUsd: number;
  perDayUsd: number;
  judge: string;
  vendors: string;
  walletKey: string;
  autonomous?: true;
  team?: SignedTeamPolicy;
  [field: string]: unknown;
}

async function get(): Promise<SpendingSettings> {
  try {
    const text = await secretStore.get(spendingNames.settings);
    return readSpendingRecord(text === null ? {} : JSON.parse(text));
  } catch {
    return readSpendingRecord({});
  }
}

const set = (record: SpendingSettings): Promise<void> =>
  secretStore.set(spendingNames.settings, JSON.stringify(record));

async function walletKey(): Promise<string | null> {
  return secretStore.get(spendingNames.walletKey);
}

// Each change reads the whole record and writes it back; two at once would lose one of them.
const changes = serialQueue();

export const spendingSettings = {
  get,
  set,
  walletKey,
  setWalletKey: (key: string): Promise<void> => secretStore.set(spendingNames.walletKey, key),
  removeWallet: (): Promise<void> => secretStore.delete(spendingNames.walletKey),

  /** Overlays one field on the stored record and writes the whole record back. */
  change: (field: keyof SpendingSettings, value: unknown): Promise<SpendingSettings> =>
    changes(async () => {
      const record = { ...(await get()), [field]: value } as SpendingSettings;
      await set(record);
      return record;
    }),

  async forRun(): Promise<RunSpending | undefined> {
    const record = await get();
    if (!record.enabled) return undefined;
    const key = await walletKey().catch(() => null);
    if (!key) return undefined;
    const { enabled: _enabled, autonomous, ...fields } = record;
    const spending: RunSpending = { ...fields, walletKey: key };
    if (autonomous && record.dial !== "ask") spending.autonomous = true;
    const team = await teamSpendingPolicy();
    if (team !== undefined) spending.team = team;
    return spending;
  },
};
