// Agent engines and their models, provider sign-ins run by the agent, the setup record shared with
// the command-line tool, and the loopback part of the hosted account sign-in.
// These members sit at the top level of `api` (`api.engines()`, `api.models(...)`).
import { escaped, send } from "./endpoint";
import { agentJson, agentRead } from "./request";

export interface EngineCheck {
  code: string;
  /** "warn" marks a check shown as a warning. */
  level?: "info" | "warn" | "error" | (string & {});
  message: string;
}

export interface EngineModel {
  id: string;
  label: string;
  note?: string;
}

export interface EngineFlow {
  status: "running" | "error" | (string & {});
  kind: "login" | "install" | "update" | (string & {});
  url?: string;
  acceptsCode?: boolean;
  error?: string;
}

export interface Engine {
  id: string;
  label: string;
  status?: string;
  checks?: EngineCheck[];
  models?: EngineModel[];
  flow?: EngineFlow;
  update?: { current: string; latest: string };
}

export interface AuthStatus {
  loggedIn: boolean;
  flow?: {
    status: "running" | "error" | (string & {});
    url?: string;
    verificationUri?: string;
    userCode?: string;
    error?: string;
  };
}

/** A provider's model as the agent lists it; prices are per million tokens in the provider's unit. */
export interface AiModel {
  id: string;
  name?: string;
  note?: string;
  /** Release time, seconds since the Unix epoch. */
  created?: number;
  contextWindow?: number;
  reasoning?: boolean;
  vision?: boolean;
  featured?: boolean;
  inputUsd?: number;
  outputUsd?: number;
  inputCredits?: number;
  outputCredits?: number;
  inputSats?: number;
  outputSats?: number;
  /** False when the model cannot run without reasoning. */
  thinkingOff?: boolean;
}

export interface SetupRecord {
  engine: string;
  models: unknown;
  account?: unknown;
  by?: string;
}

export interface SigninResult {
  status: "done" | "error" | "idle" | (string & {});
  code?: string;
  error?: string;
}

/** `?` followed by the given members form-encoded; absent members are left out. */
function formQuery(members: Record<string, string | undefined>): string {
  const query = new URLSearchParams();
  for (const [name, value] of Object.entries(members)) if (value !== undefined) query.append(name, value);
  return `?${query.toString()}`;
}

export const engineEndpoints = {
  engines: (refresh = false) => agentRead<Engine[]>(refresh ? "/engines?refresh=1" : "/engines", []),
  engine: {
    login: (engine: string) => agentJson<void>(`/engines/${escaped(engine)}/login`, send("POST")),
    code: (engine: string, code: string) =>
      agentJson<void>(`/engines/${escaped(engine)}/login/code`, send("POST", { code })),
    cancel: (engine: string) => agentJson<void>(`/engines/${escaped(engine)}/cancel`, send("POST")),
    logout: (engine: string) => agentJson<void>(`/engines/${escaped(engine)}/logout`, send("POST")),
    install: (engine: string) => agentJson<void>(`/engines/${escaped(engine)}/install`, send("POST")),
    update: (engine: string) => agentJson<void>(`/engines/${escaped(engine)}/update`, send("POST")),
  },
  claudeSubscriptionStatus: () =>
    agentRead<{ loggedIn: boolean; subscription: boolean }>("/claude-subscription/status", {
      loggedIn: false,
      subscription: false,
    }),

  models: async (provider: string, refresh = false, node?: string) => {
    const query = formQuery({ refresh: refresh ? "1" : undefined, node });
    const answer = await agentRead<{ models?: AiModel[] }>(`/models/${escaped(provider)}${query}`, {});
    return answer.models ?? [];
  },
  hostedAgent: () =>
    agentRead<{ available: boolean; models: AiModel[] }>("/models/quillmoor", {
      available: false,
      models: [],
    }),
  auth: {
    status: (provider: string) => agentRead<AuthStatus>(`/auth/${escaped(provider)}`, { loggedIn: false }),
    login: (provider: string, method = "browser") =>
      agentJson<void>(`/auth/${escaped(provider)}/login`, send("POST", { method })),
    code: (provider: string, code: string) =>
      agentJson<void>(`/auth/${escaped(provider)}/code`, send("POST", { code })),
    cancel: (provider: string) => agentJson<void>(`/auth/${escaped(provider)}/cancel`, send("POST")),
    logout: (provider: string) => agentJson<void>(`/auth/${escaped(provider)}/logout`, send("POST")),
  },
  systemOneTest: (spec: unknown) =>
    agentJson<string>("/system-one/test", send("POST", { mode: "assist", providers: [spec] })),

  setup: {
    get: () => agentJson<SetupRecord>("/setup"),
    put: (record: SetupRecord) => agentJson<void>("/setup", send("PUT", record)),
  },
  signin: {
    start: () => agentJson<{ redirectTo: string }>("/account/signin/start", send("POST")),
    /** Still waiting while the agent has no result to give. */
    result: () => agentRead<SigninResult>("/account/signin/result", { status: "waiting" }),
    cancel: () => agentJson<void>("/account/signin/cancel", send("POST")),
  },
};

export const engineKeys = {
  engines: ["engines"] as const,
  /** Every provider's model list, for refreshing them all at once. */
  allModels: ["models"] as const,
  models: (provider: string, baseUrl: string) => ["models", provider, baseUrl] as const,
  hostedAgent: ["hosted-agent"] as const,
  allClaudeSubscriptionStatus: ["claude-subscription-status"] as const,
  claudeSubscriptionStatus: (flowStatus: string) => ["claude-subscription-status", flowStatus] as const,
  auth: (provider: string) => ["auth", provider] as const,
};
