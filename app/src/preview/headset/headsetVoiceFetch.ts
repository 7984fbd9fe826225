// Requests for the headset talk session: JSON both ways with the agent's token.
import { agentConnection, agentUrl } from "../../agent";
import { answerErrorText } from "../../settings/voice";

export async function headsetVoiceFetch<T = unknown>(
  path: string,
  init: RequestInit = {},
): Promise<T | undefined> {
  const info = await agentConnection();
  const headers = new Headers({ authorization: `Bearer ${info.token}`, "content-type": "application/json" });
  new Headers(init.headers).forEach((value, name) => headers.set(name, value));
  const response = await fetch(agentUrl(info, path), { ...init, headers });
  if (!response.ok)
    throw new Error(await answerErrorText(response, (status) => `The agent answered ${status}.`));
  if (response.status === 204) return undefined;
  return (await response.json()) as T;
}
