// Reconciles the app's choices with the setup record the command-line tool shares.
import { api } from "../../agent";
import { accountStore } from "../accounts/accountStore";
import { externalEngines } from "../accounts/providers";
import type { AccountsSnapshot } from "../accounts/snapshot";
import { cliRecordOf, sameSetup, setupRecordOf, storedRecordOf, type SetupRecord } from "./setupRecord";

const signInProviders = ["openai-codex", "claude-subscription"];

function writeSetup(record: SetupRecord): Promise<void> {
  return api.setup.put(record).catch(() => {});
}

/** The command-line tool's record to adopt, or null after the app's record is in place. */
export async function syncSetup(app: SetupRecord): Promise<SetupRecord | null> {
  let stored: unknown;
  try {
    stored = await api.setup.get();
  } catch {
    return null;
  }
  const cli = cliRecordOf(stored);
  if (cli && !sameSetup(cli, app)) return cli;
  const own = storedRecordOf(stored);
  if (own && own.by !== "quill" && sameSetup(own, app)) return null;
  await writeSetup(app);
  return null;
}

/** Takes the tool's choice into the vault. `list` is the account list read before the sync. */
async function adopt(record: SetupRecord, list: AccountsSnapshot["list"]): Promise<void> {
  await accountStore.setEngine(record.engine);
  for (const engine of externalEngines) {
    const model = record.models[engine];
    if (model !== undefined) await accountStore.setEngineModel(engine, model);
  }
  const wanted = record.account;
  if (record.engine !== "pi" || !wanted) return;
  let account = list.find((entry) => entry.provider === wanted.provider);
  if (!account && signInProviders.includes(wanted.provider)) {
    account = await accountStore.add(wanted.provider, "", wanted.modelId);
  }
  if (!account) return;
  await accountStore.setActive(account.id);
  if (account.modelId !== wanted.modelId) await accountStore.setModel(account.id, wanted.modelId);
}

/** The snapshot to use after the reconciliation; `read` reads the stored choices again. */
export async function reconcileSetup(
  snapshot: AccountsSnapshot,
  read: () => Promise<AccountsSnapshot>,
): Promise<AccountsSnapshot> {
  const cli = await syncSetup(setupRecordOf(snapshot));
  if (!cli) return snapshot;
  await adopt(cli, snapshot.list);
  const adopted = await read();
  await writeSetup(setupRecordOf(adopted));
  return adopted;
}
