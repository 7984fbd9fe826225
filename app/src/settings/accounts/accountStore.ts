// The user's AI accounts, the active account, the default engine and the external engines' models,
// all kept in the vault.
import type { ResolvedProvider } from "../../agent/runs";
import { analytics } from "../../hosted/analytics";
import { secretStore } from "../../shell/secretStore";
import { serialQueue } from "../store/serialQueue";
import { newId, readVaultList, storeSecret, writeVaultList } from "../store/vaultList";
import { hostedAgentKey, hostedAgentProvider } from "./hostedAgentKey";
import { providerOf } from "./providers";

export interface AiAccount {
  id: string;
  provider: string;
  /** Always written by this app; optional because records come from the vault as stored. */
  label?: string;
  modelId: string;
  createdAt?: string;
  baseUrl?: string;
  confidential?: { nodePubkey: string; host: string };
}

export const vaultNames = {
  engine: "engine.active",
  accounts: "accounts.index",
  active: "accounts.active",
  accountKey: (id: string) => `account.${id}.key`,
  engineModel: (engine: string) => `engine.${engine}.model`,
};

// One queue for every change of the account list.
const listChange = serialQueue();

const readList = () => readVaultList<AiAccount>(vaultNames.accounts);
const writeList = (list: AiAccount[]) => writeVaultList(vaultNames.accounts, list);

/** Replaces one account of the list, read and written whole inside the list's queue. */
function changeAccount(id: string, change: (account: AiAccount) => AiAccount): Promise<void> {
  return listChange(async () => {
    const list = await readList();
    await writeList(list.map((account) => (account.id === id ? change(account) : account)));
  });
}

/** The provider member of a run for one account; members in the agent's order, absent ones left out. */
async function resolveAccount(account: AiAccount): Promise<ResolvedProvider | null> {
  const auth = providerOf(account.provider)?.auth;
  // An account of a provider this version does not know cannot be run, only removed.
  if (auth === undefined) return null;
  const { provider, modelId } = account;
  if (auth === "cli") return { provider, modelId };
  const secret = await secretStore.get(vaultNames.accountKey(account.id));
  if (auth === "session") {
    const apiKey = await hostedAgentKey();
    return apiKey === null ? null : { provider, modelId, apiKey };
  }
  if (secret === null && (auth === "api_key" || auth === "wallet" || auth === "lightning")) return null;
  if (auth === "wallet") return { provider, modelId, walletKey: secret };
  const resolved: ResolvedProvider = { provider, modelId };
  if (secret !== null) resolved.apiKey = secret;
  if (account.baseUrl !== undefined) resolved.baseUrl = account.baseUrl;
  if (account.confidential !== undefined) resolved.confidential = account.confidential;
  return resolved;
}

export const accountStore = {
  async getEngine(): Promise<string> {
    return (await secretStore.get(vaultNames.engine)) ?? "pi";
  },
  setEngine: (engine: string): Promise<void> => secretStore.set(vaultNames.engine, engine),
  getEngineModel: (engine: string): Promise<string | null> => secretStore.get(vaultNames.engineModel(engine)),
  async setEngineModel(engine: string, modelId: string | null | undefined): Promise<void> {
    if (modelId) await secretStore.set(vaultNames.engineModel(engine), modelId);
    else await secretStore.delete(vaultNames.engineModel(engine));
  },
  async providerFor(engine: string): Promise<ResolvedProvider | undefined> {
    if (engine === "pi") return (await accountStore.resolveActive()) ?? undefined;
    const modelId = await accountStore.getEngineModel(engine);
    return modelId === null ? undefined : { provider: engine, modelId };
  },

  list: readList,

  add(
    providerId: string,
    key: string,
    modelId?: string,
    label?: string,
    baseUrl?: string,
  ): Promise<AiAccount> {
    return listChange(async () => {
      const provider = providerOf(providerId);
      const account: AiAccount = {
        id: newId(),
        provider: providerId,
        label: label ?? provider?.label ?? providerId,
        modelId: modelId ?? provider?.defaultModel ?? "",
        createdAt: new Date().toISOString(),
      };
      if (baseUrl !== undefined) account.baseUrl = baseUrl.trim();
      const list = await readList();
      analytics.capture({ name: "ai_account_added", provider: providerId });
      await storeSecret(vaultNames.accountKey(account.id), key);
      await writeList([...list, account]);
      if (!(await secretStore.get(vaultNames.active))) await secretStore.set(vaultNames.active, account.id);
      return account;
    });
  },

  remove(id: string): Promise<void> {
    return listChange(async () => {
      const list = await readList();
      await secretStore.delete(vaultNames.accountKey(id));
      const rest = list.filter((account) => account.id !== id);
      await writeList(rest);
      if ((await secretStore.get(vaultNames.active)) !== id) return;
      if (rest.length > 0) await secretStore.set(vaultNames.active, rest[0].id);
      else await secretStore.delete(vaultNames.active);
    });
  },

  setActive: (id: string): Promise<void> => secretStore.set(vaultNames.active, id),
  getActiveId: (): Promise<string | null> => secretStore.get(vaultNames.active),

  setConfidential(id: string, confidential: AiAccount["confidential"] | null): Promise<void> {
    return changeAccount(id, ({ confidential: _old, ...account }) =>
      confidential ? { ...account, confidential } : account,
    );
  },
  setModel: (id: string, modelId: string): Promise<void> =>
    changeAccount(id, (account) => ({ ...account, modelId })),

  walletKey: (id: string): Promise<string | null> => secretStore.get(vaultNames.accountKey(id)),

  async resolve(id: string): Promise<ResolvedProvider | null> {
    const account = (await readList()).find((entry) => entry.id === id);
    return account ? resolveAccount(account) : null;
  },

  async resolveActive(): Promise<ResolvedProvider | null> {
    const active = await accountStore.getActiveId();
    if (active) return accountStore.resolve(active);
    return hostedAgentProvider();
  },
};
