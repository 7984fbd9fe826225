// AI accounts, their providers and the default engine. Until the settings screen keeps accounts,
// the stores answer "none": runs start on the default engine without a provider.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import type { ResolvedProvider } from "../agent/runs";

export type AuthKind = "session" | "oauth" | "cli" | "api_key" | "wallet" | "lightning" | "custom";

export interface AiProvider {
  label: string;
  auth: AuthKind;
}

export const aiProviders: Record<string, AiProvider> = {
  quillmoor: { label: "Quillmoor, on Credits", auth: "session" },
  "openai-codex": { label: "ChatGPT subscription", auth: "oauth" },
  "claude-subscription": { label: "Claude subscription (experimental)", auth: "cli" },
  anthropic: { label: "Anthropic (Claude) API key", auth: "api_key" },
  openai: { label: "OpenAI API key", auth: "api_key" },
  openrouter: { label: "OpenRouter", auth: "api_key" },
  xai: { label: "xAI", auth: "api_key" },
  groq: { label: "Groq", auth: "api_key" },
  mistral: { label: "Mistral", auth: "api_key" },
  google: { label: "Google Gemini (API key)", auth: "api_key" },
  "vercel-ai-gateway": { label: "Vercel AI Gateway", auth: "api_key" },
  venice: { label: "Venice", auth: "api_key" },
  "venice-wallet": { label: "Venice, paid with crypto (experimental)", auth: "wallet" },
  routstr: { label: "Routstr, paid with bitcoin (experimental)", auth: "lightning" },
  custom: { label: "Custom / local (OpenAI-compatible)", auth: "custom" },
};

export interface AiAccount {
  id: string;
  provider: string;
  label?: string;
  modelId: string;
  baseUrl?: string;
}

export const accountStore = {
  list: async (): Promise<AiAccount[]> => [],
  getEngine: async (): Promise<string> => "pi",
  getActiveId: async (): Promise<string | null> => null,
  resolve: async (_accountId: string): Promise<ResolvedProvider | null> => null,
  providerFor: async (_engine: string): Promise<ResolvedProvider | undefined> => undefined,
  setModel: async (_accountId: string, _modelId: string): Promise<void> => {},
};

export type PriceUnit = "usd" | "credits" | "sats";

export function priceUnit(providerId: string): PriceUnit {
  if (providerId === "quillmoor") return "credits";
  if (providerId === "routstr") return "sats";
  return "usd";
}

export const accountKeys = {
  accounts: ["accounts"] as const,
};

interface AccountsSnapshot {
  list: AiAccount[];
  active: string | null;
  engine: string;
  engineModels: { "claude-code": string | null; codex: string | null };
}

async function loadAccounts(): Promise<AccountsSnapshot> {
  const [list, active, engine] = await Promise.all([
    accountStore.list(),
    accountStore.getActiveId(),
    accountStore.getEngine(),
  ]);
  return { list, active, engine, engineModels: { "claude-code": null, codex: null } };
}

export function useAccounts() {
  const client = useQueryClient();
  const { data } = useQuery({ queryKey: accountKeys.accounts, queryFn: loadAccounts });
  return {
    list: data?.list ?? [],
    active: data?.active ?? null,
    engine: data?.engine ?? "pi",
    engineModels: data?.engineModels ?? { "claude-code": null, codex: null },
    refresh: () => client.invalidateQueries({ queryKey: accountKeys.accounts }),
  };
}
