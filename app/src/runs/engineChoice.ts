// Which engine, AI account and model a project runs on: the per-project choice kept in local
// storage, the cloud rule, and the resolution into the engine and provider of a run.
import { ownValue } from "../agent/outside";
import { accountStore, aiProviders, type AiAccount } from "../settings/accounts";
import type { ResolvedProvider } from "../agent/runs";

export interface ProjectAgentChoice {
  engine: string;
  accountId?: string;
  modelId?: string;
}

const choiceKey = (projectId: string) => `quillmoor.agent.${projectId}`;

export const projectAgentChoice = {
  get(projectId: string): ProjectAgentChoice | null {
    try {
      const text = localStorage.getItem(choiceKey(projectId));
      if (text == null) return null;
      const parsed: unknown = JSON.parse(text);
      return parsed && typeof parsed === "object" && typeof (parsed as ProjectAgentChoice).engine === "string"
        ? (parsed as ProjectAgentChoice)
        : null;
    } catch {
      return null;
    }
  },
  set(projectId: string, choice: ProjectAgentChoice | null): void {
    try {
      if (choice) localStorage.setItem(choiceKey(projectId), JSON.stringify(choice));
      else localStorage.removeItem(choiceKey(projectId));
    } catch {
      // Storage may be full or unavailable; the choice then lasts for this view only.
    }
  },
};

/** The picker's key of a choice: `pi:<account>` for the built-in agent, else the engine id. */
export function choiceKeyOf(choice: ProjectAgentChoice | null): string {
  if (!choice) return "";
  return choice.engine === "pi" ? `pi:${choice.accountId ?? ""}` : choice.engine;
}

export function choiceFromKey(key: string): ProjectAgentChoice | null {
  if (key === "") return null;
  if (key.startsWith("pi:")) return { engine: "pi", accountId: key.slice(3) };
  return { engine: key };
}

const localHost = /^(127\.|localhost|\[::1\]|0\.0\.0\.0|10\.|192\.168\.|172\.(1[6-9]|2\d|3[01])\.)/;

export function isLocalBaseUrl(baseUrl: string): boolean {
  const match = /^https?:\/\/(.*)$/i.exec(baseUrl);
  return match !== null && localHost.test(match[1].toLowerCase());
}

/** Whether the account can drive a run away from this computer. */
export function isCloudCapableAccount(account: AiAccount): boolean {
  const auth = ownValue(aiProviders, account.provider)?.auth;
  if (auth === "api_key") return true;
  return auth === "custom" && !!account.baseUrl && !isLocalBaseUrl(account.baseUrl);
}

export function choiceRunsInCloud(
  choice: ProjectAgentChoice | null,
  accounts: readonly AiAccount[],
): boolean {
  if (!choice || choice.engine !== "pi") return false;
  const account = accounts.find((a) => a.id === choice.accountId);
  return !!account && isCloudCapableAccount(account);
}

export function sameChoice(a: ProjectAgentChoice | null, b: ProjectAgentChoice | null): boolean {
  if (!a || !b || a.engine !== b.engine) return false;
  return a.engine !== "pi" || a.accountId === b.accountId;
}

export interface EngineDecision {
  choice: ProjectAgentChoice | null;
  from: "project" | "default" | "cloud";
}

export function chooseEngine(input: {
  project: ProjectAgentChoice | null;
  defaultEngine: string;
  activeAccountId: string | null;
  list: readonly AiAccount[];
  inCloud: boolean;
}): EngineDecision {
  const { project, defaultEngine, activeAccountId, list, inCloud } = input;
  const valid = (choice: ProjectAgentChoice | null): choice is ProjectAgentChoice =>
    !!choice && (choice.engine !== "pi" || list.some((a) => a.id === choice.accountId));
  const defaultChoice: ProjectAgentChoice | null =
    defaultEngine === "pi"
      ? activeAccountId
        ? { engine: "pi", accountId: activeAccountId }
        : null
      : { engine: defaultEngine };
  const result: EngineDecision = valid(project)
    ? { choice: project, from: "project" }
    : { choice: valid(defaultChoice) ? defaultChoice : null, from: "default" };
  if (!inCloud || choiceRunsInCloud(result.choice, list)) return result;
  if (result.choice?.engine === "pi") {
    const account = list.find((a) => a.id === result.choice?.accountId);
    if (account?.provider === "claude-subscription") return result;
  }
  const cloudAccount = list.find(isCloudCapableAccount);
  return cloudAccount ? { choice: { engine: "pi", accountId: cloudAccount.id }, from: "cloud" } : result;
}

export async function resolveRunEngine(
  projectId: string,
  inCloud: boolean,
): Promise<{ engine: string; provider?: ResolvedProvider }> {
  const [list, defaultEngine, activeAccountId] = await Promise.all([
    accountStore.list(),
    accountStore.getEngine(),
    accountStore.getActiveId(),
  ]);
  const project = projectAgentChoice.get(projectId);
  const { choice } = chooseEngine({ project, defaultEngine, activeAccountId, list, inCloud });
  if (!choice) return { engine: "pi" };
  if (choice.engine === "pi") {
    const provider = await accountStore.resolve(choice.accountId ?? "");
    if (!provider) return { engine: "pi" };
    return { engine: "pi", provider: choice.modelId ? { ...provider, modelId: choice.modelId } : provider };
  }
  const provider = choice.modelId
    ? { provider: choice.engine, modelId: choice.modelId }
    : await accountStore.providerFor(choice.engine);
  return provider ? { engine: choice.engine, provider } : { engine: choice.engine };
}

const labelSuffixes = [" API key", " (API key)", ", on Credits", " (experimental)"];

export function accountLabel(account: AiAccount): string {
  if (account.provider === "openai-codex") return "ChatGPT sign-in";
  const label = ownValue(aiProviders, account.provider)?.label ?? account.provider;
  const suffix = labelSuffixes.find((s) => label.endsWith(s));
  return suffix ? label.slice(0, -suffix.length) : label;
}

export function choiceLabel(choice: ProjectAgentChoice | null, accounts: readonly AiAccount[]): string {
  if (!choice) return "nothing set up";
  if (choice.engine === "pi") {
    const account = accounts.find((a) => a.id === choice.accountId);
    return `Quillmoor agent · ${account ? accountLabel(account) : (choice.accountId ?? "")}`;
  }
  return choice.engine === "claude-code" ? "Claude Code" : "Codex CLI";
}

/** A model id as the leaderboard keys it: lower case, no tag, no maker, dots as dashes. */
export function modelKey(id: string): string {
  const lower = id.toLowerCase().replace(/\[[^\]]*\]$/, "");
  return lower.slice(lower.lastIndexOf("/") + 1).replace(/\./g, "-");
}
