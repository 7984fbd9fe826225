// Hosted sign-in: the browser step ends at a loopback address the agent listens on, the page polls
// the agent for the authorisation code and exchanges it for a session (which the client stores in
// the vault). An e-mailed one-time code signs in directly.
import { api } from "../agent";
import { invoke } from "../shell/bridge";
import { isDesktopApp } from "../shell/desktop";
import { openExternal } from "../shell/opener";
import { hostedClient, hostedConfigured, notConfiguredMessage } from "./hostedClient";

export const signInPolls = 620;
export const signInPollMs = 1000;
export const timedOutMessage = "Sign-in timed out. Try again.";
export const cancelledMessage = "cancelled";

/**
 * Each code's exchange, for this page load. A code arrives by the loopback poll and by a callback
 * link; only the first road exchanges it, and a later one learns how that exchange went, so a
 * failed exchange is never taken for a sign-in.
 */
const authCodeExchanges = new Map<string, Promise<void>>();

/** True when this call exchanged the code, false when an earlier call did; raises its failure. */
export async function exchangeAuthCode(code: string): Promise<boolean> {
  const earlier = authCodeExchanges.get(code);
  if (earlier) {
    await earlier;
    return false;
  }
  const exchange = hostedClient.auth.exchangeCodeForSession(code).then(({ error }) => {
    if (error) throw error;
  });
  authCodeExchanges.set(code, exchange);
  await exchange;
  return true;
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function bringWindowToFront(): Promise<void> {
  if (!isDesktopApp()) return;
  try {
    await invoke("plugin:window|set_focus", { label: "main" });
  } catch {
    // Staying behind the browser is harmless.
  }
}

/** Runs a browser step that ends at the agent's loopback address, then waits for its outcome. */
export async function loopbackSignIn(browserStep: (redirectTo: string) => Promise<void>): Promise<void> {
  // Without the sign-in service the agent is not asked to listen for a redirect that cannot come.
  if (!hostedConfigured) throw new Error(notConfiguredMessage);
  // The sign-in library loads while the agent starts listening, not after.
  hostedClient.auth.prepare();
  const { redirectTo } = await api.signin.start();
  await browserStep(redirectTo);
  for (let poll = 0; poll < signInPolls; poll++) {
    const result = await api.signin.result();
    if (result.status === "done") {
      await exchangeAuthCode(result.code ?? "");
      await bringWindowToFront();
      return;
    }
    if (result.status === "error") throw new Error(result.error ?? "Sign-in failed.");
    if (result.status === "idle") throw new Error(cancelledMessage);
    await pause(signInPollMs);
  }
  throw new Error(timedOutMessage);
}

/** `onOpened` runs once the browser was asked to open the provider's page: the wait starts there. */
export function signInWithProvider(provider: string, onOpened: () => void = () => {}): Promise<void> {
  return loopbackSignIn(async (redirectTo) => {
    const { data, error } = await hostedClient.auth.signInWithOAuth({
      provider: provider as Parameters<typeof hostedClient.auth.signInWithOAuth>[0]["provider"],
      options: { redirectTo, skipBrowserRedirect: true },
    });
    if (error) throw error;
    if (!data.url) throw new Error("The sign-in service gave no address to open.");
    // A browser that could not be opened ends the sign-in with its message: nothing could come back.
    try {
      await openExternal(data.url);
    } catch (failure) {
      await cancelSignIn();
      throw failure;
    }
    onOpened();
  });
}

export function signInWithEmail(email: string, onSent: () => void): Promise<void> {
  return loopbackSignIn(async (redirectTo) => {
    const { error } = await hostedClient.auth.signInWithOtp({
      email,
      options: { emailRedirectTo: redirectTo },
    });
    if (error) throw error;
    onSent();
  });
}

export async function verifyEmailCode(email: string, code: string): Promise<void> {
  const { error } = await hostedClient.auth.verifyOtp({ email, token: code.trim(), type: "email" });
  if (error) throw error;
  await cancelSignIn();
}

/** Asks the agent to stop waiting; a sign-in still polling then ends with "cancelled". */
export async function cancelSignIn(): Promise<void> {
  try {
    await api.signin.cancel();
  } catch {
    // Nothing is waiting, or the agent is gone: either way nothing waits any more.
  }
}

/** Revokes the session and removes it from the vault. */
export async function signOut(): Promise<void> {
  const { error } = await hostedClient.auth.signOut();
  if (error) throw error;
}
