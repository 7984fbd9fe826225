// The key with which the agent uses the hosted Quillmoor AI account. Asked anew at every
// resolution: a cached key would outlive a sign-out.
import { api } from "../../agent";
import type { ResolvedProvider } from "../../agent/runs";
import { accountApi, currentSession, hostedClient } from "../hosted/hostedAccount";

const refreshMargin = 30 * 60 * 1000;

export async function hostedAgentKey(): Promise<string | null> {
  let session = await currentSession();
  if (!session) return null;
  if ((session.expires_at ?? 0) * 1000 - Date.now() < refreshMargin) {
    const refreshed = await hostedClient.auth.refreshSession().catch(() => null);
    session = refreshed?.data.session ?? session;
  }
  const key = await accountApi.agentKey().catch(() => null);
  return key || session.access_token;
}

/** The hosted account with its first model, for a signed-in user without an active account. */
export async function hostedAgentProvider(): Promise<ResolvedProvider | null> {
  const apiKey = await hostedAgentKey();
  if (apiKey === null) return null;
  const answer = await api.hostedAgent().catch(() => null);
  const first = answer?.available === true && Array.isArray(answer.models) ? answer.models[0] : undefined;
  return typeof first?.id === "string" ? { provider: "quillmoor", modelId: first.id, apiKey } : null;
}
