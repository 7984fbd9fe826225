// JSON lists kept whole under one vault name.
import { secretStore } from "../../shell/secretStore";

/**
 * The list stored under `name`, "[]" when absent. A text that is not a JSON array fails the read, so
 * no change can write over a list it could not read.
 */
export async function readVaultList<T>(name: string): Promise<T[]> {
  const text = (await secretStore.get(name)) ?? "[]";
  const list: unknown = JSON.parse(text);
  if (!Array.isArray(list)) throw new Error(`${name} is not a list`);
  return list as T[];
}

export function writeVaultList<T>(name: string, list: T[]): Promise<void> {
  return secretStore.set(name, JSON.stringify(list));
}

/** A fresh id: the first 8 characters of a random UUID. */
export function newId(): string {
  return crypto.randomUUID().slice(0, 8);
}

/** Stores a secret trimmed, or nothing when it is blank. */
export async function storeSecret(name: string, value: string | undefined | null): Promise<void> {
  const trimmed = (value ?? "").trim();
  if (trimmed !== "") await secretStore.set(name, trimmed);
}
