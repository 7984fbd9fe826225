// AI accounts, their providers and the default engine.
export { accountStore, vaultNames, type AiAccount } from "./accountStore";
export { hostedAgentKey } from "./hostedAgentKey";
export { accountKeys, loadAccounts, useAccounts } from "./loadAccounts";
export {
  aiProviders,
  engineIds,
  engineLabels,
  providerOf,
  type AiProvider,
  type AuthKind,
} from "./providers";
export type { AccountsSnapshot } from "./snapshot";
