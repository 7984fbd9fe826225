// The team's signed spending rule for a run. The web API is asked afresh; when it cannot answer
// (or takes longer than a run should wait) the last rule it gave is used.
import { outside } from "../../agent/outside";
import { webApi } from "../../hosted/webApi";
import { secretStore } from "../../shell/secretStore";
import { currentSession } from "../hosted/hostedAccount";

export interface SignedTeamPolicy {
  signed: string;
  sig: string;
}

export const teamPolicyName = "spending.team";

/** How long a run start waits for the web API before it takes the cached rule. */
export const teamPolicyWaitMs = 3000;

function readSigned(value: unknown): SignedTeamPolicy | undefined {
  const read = outside(value);
  const signed = read.text("signed");
  const sig = read.text("sig");
  return signed && sig ? { signed, sig } : undefined;
}

/** The signed rule of an answer: only with a policy and both texts. */
export function signedPolicyOf(answer: unknown): SignedTeamPolicy | undefined {
  return outside(answer).record("policy").isRecord ? readSigned(answer) : undefined;
}

function withinWait<T>(answer: Promise<T>): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => reject(new Error("The team's rule did not come in time.")), teamPolicyWaitMs);
  });
  return Promise.race([answer, late]).finally(() => clearTimeout(timer));
}

async function cachedPolicy(): Promise<SignedTeamPolicy | undefined> {
  try {
    const text = await secretStore.get(teamPolicyName);
    return text === null ? undefined : readSigned(JSON.parse(text));
  } catch {
    return undefined;
  }
}

export async function teamSpendingPolicy(): Promise<SignedTeamPolicy | undefined> {
  if ((await currentSession().catch(() => null)) === null) return undefined;
  try {
    const policy = signedPolicyOf(await withinWait(webApi.team.spending()));
    if (policy === undefined) await secretStore.delete(teamPolicyName);
    else await secretStore.set(teamPolicyName, JSON.stringify({ signed: policy.signed, sig: policy.sig }));
    return policy;
  } catch {
    return cachedPolicy();
  }
}
