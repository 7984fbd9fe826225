// What a load of the accounts gives the screens.
import type { AiAccount } from "./accountStore";

export interface AccountsSnapshot {
  list: AiAccount[];
  active: string | null;
  engine: string;
  engineModels: { "claude-code": string | null; codex: string | null };
}

export const emptySnapshot: AccountsSnapshot = {
  list: [],
  active: null,
  engine: "pi",
  engineModels: { "claude-code": null, codex: null },
};
