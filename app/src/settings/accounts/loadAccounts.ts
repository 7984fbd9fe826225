// Loads the accounts for the screens and the query hook that shares them.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { reconcileSetup } from "../setup/syncSetup";
import { serialQueue } from "../store/serialQueue";
import { accountStore } from "./accountStore";
import { emptySnapshot, type AccountsSnapshot } from "./snapshot";

export const accountKeys = {
  accounts: ["accounts"] as const,
};

async function readSnapshot(): Promise<AccountsSnapshot> {
  const list = await accountStore.list();
  const active = await accountStore.getActiveId();
  const engine = await accountStore.getEngine();
  const claudeCode = await accountStore.getEngineModel("claude-code");
  const codex = await accountStore.getEngineModel("codex");
  return { list, active, engine, engineModels: { "claude-code": claudeCode, codex } };
}

// Loads run on mount, on focus and after every change; two at once would both adopt the same
// record of the command-line tool (and add its sign-in account twice).
const oneLoadAtATime = serialQueue();

export function loadAccounts(): Promise<AccountsSnapshot> {
  return oneLoadAtATime(async () => reconcileSetup(await readSnapshot(), readSnapshot));
}

export function useAccounts() {
  const client = useQueryClient();
  const { data, isSuccess } = useQuery({ queryKey: accountKeys.accounts, queryFn: loadAccounts });
  const snapshot = data ?? emptySnapshot;
  return {
    list: snapshot.list,
    active: snapshot.active,
    engine: snapshot.engine,
    engineModels: snapshot.engineModels,
    /** True once a load succeeded: the defaults above are not a reading. */
    loaded: isSuccess,
    refresh: () => client.invalidateQueries({ queryKey: accountKeys.accounts }),
  };
}
