// The hosted account as the settings read it: the sign-in client's session and the maker's agent key.
import { accountApi as webAccountApi } from "../../hosted/accountApi";
import { hostedClient, type HostedSession } from "../../hosted/hostedClient";

export { hostedClient, type HostedSession };

export const accountApi = {
  /** The hosted session's access token, or null when signed out. */
  token: (): Promise<string | null> => webAccountApi.token(),
  /** The key the hosted agent accepts, asked with the current session's bearer. */
  agentKey: (): Promise<string> => webAccountApi.agentKey(),
};

/** The current hosted session, or null when signed out. */
export async function currentSession(): Promise<HostedSession | null> {
  return (await hostedClient.auth.getSession()).data.session;
}
