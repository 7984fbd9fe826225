// The setup record shared with the command-line tool, built from the app's own choices.
import type { AccountsSnapshot } from "../accounts/snapshot";
import { engineIds, externalEngines } from "../accounts/providers";

export interface SetupAccount {
  provider: string;
  modelId: string;
  baseUrl?: string;
}

export interface SetupRecord {
  engine: string;
  models: Record<string, string>;
  account?: SetupAccount;
  by?: string;
}

export function setupRecordOf(snapshot: AccountsSnapshot): SetupRecord {
  const models: Record<string, string> = {};
  for (const engine of externalEngines) {
    const model = snapshot.engineModels[engine];
    if (model) models[engine] = model;
  }
  const record: SetupRecord = { engine: snapshot.engine, models };
  const active = snapshot.list.find((account) => account.id === snapshot.active);
  if (active) {
    record.account = { provider: active.provider, modelId: active.modelId };
    if (active.baseUrl !== undefined) record.account.baseUrl = active.baseUrl;
  }
  return record;
}

/** Same engine, models and account, member order included; `by` takes no part. */
export function sameSetup(a: SetupRecord, b: SetupRecord): boolean {
  return (
    JSON.stringify([a.engine, a.models, a.account ?? null]) ===
    JSON.stringify([b.engine, b.models, b.account ?? null])
  );
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function isAccount(value: unknown): value is SetupAccount {
  return (
    isRecord(value) &&
    typeof value.provider === "string" &&
    typeof value.modelId === "string" &&
    (value.baseUrl === undefined || typeof value.baseUrl === "string")
  );
}

function isModels(value: unknown): value is Record<string, string> {
  return (
    isRecord(value) &&
    Object.entries(value).every(
      ([engine, model]) =>
        (externalEngines as readonly string[]).includes(engine) && typeof model === "string",
    )
  );
}

/**
 * A stored record that the command-line tool wrote and that can be adopted as it stands. Anything
 * else the agent hands back is treated as no record of the tool's and is replaced.
 */
export function cliRecordOf(stored: unknown): SetupRecord | null {
  if (!isRecord(stored) || stored.by !== "quill") return null;
  const { engine, models, account } = stored;
  if (typeof engine !== "string" || !(engineIds as readonly string[]).includes(engine)) return null;
  if (!isModels(models) || (account !== undefined && !isAccount(account))) return null;
  return { engine, models, account, by: "quill" };
}

/** The stored record as the app would compare it, or null when there is none or it is no record. */
export function storedRecordOf(stored: unknown): SetupRecord | null {
  if (!isRecord(stored)) return null;
  return stored as unknown as SetupRecord;
}
