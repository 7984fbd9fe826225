// The ChatGPT sign-in, driven from the page: start it at the agent, then read its status until it
// ends. One loop at a time: a new sign-in stops the running loop first, so a stale loop can neither
// finish, open a page nor report for the flow that replaced it. The loop outlives the section.
import { useSyncExternalStore } from "react";
import type { AuthStatus } from "../../agent/engines";
import { messageOf } from "../../ui/errorMessage";

export type SignInMethod = "browser" | "device_code";
export type SignInFlow = NonNullable<AuthStatus["flow"]>;

export const signInRounds = 400;
export const signInPollMs = 1_500;

export interface SignInSteps {
  status: () => Promise<AuthStatus>;
  login: (method: SignInMethod) => Promise<unknown>;
  /** Opens a sign-in page in the browser; may fail. */
  open: (url: string) => unknown;
  /** Takes or adds the ChatGPT account, makes it active and the agent's engine the default. */
  finish: () => Promise<unknown>;
  /** Called when the sign-in ended either way: the accounts and the ChatGPT status are read again. */
  settle: () => unknown;
}

export interface SignInState {
  running: boolean;
  method: SignInMethod | null;
  flow: SignInFlow | null;
  /** Why the last sign-in did not finish; "cancelled" is never kept. */
  error: string | null;
  /** Why the sign-in page of the running sign-in could not be opened, until an opening goes through. */
  openError: string | null;
}

const idle: SignInState = { running: false, method: null, flow: null, error: null, openError: null };
let state = idle;
let generation = 0;
const listeners = new Set<() => void>();

function publish(next: SignInState) {
  state = next;
  for (const listener of listeners) listener();
}

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The loop itself; `current` turns false once another sign-in replaced this one. */
async function signInLoop(
  method: SignInMethod,
  steps: SignInSteps,
  current: () => boolean,
  show: (flow: SignInFlow | null) => void,
): Promise<string | null> {
  // A failed status read ends the loop with its message: nothing is retried, nothing waits for ever.
  if ((await steps.status()).loggedIn) return null;
  await steps.login(method);
  let opened = false;
  for (let round = 0; round < signInRounds; round++) {
    await wait(signInPollMs);
    if (!current()) return "stopped";
    const status = await steps.status();
    if (!current()) return "stopped";
    show(status.flow ?? null);
    if (status.loggedIn) return null;
    if (!status.flow) return "cancelled";
    if (status.flow.status === "error") return status.flow.error || "sign-in failed";
    const page = method === "browser" ? status.flow.url : status.flow.verificationUri;
    if (page && !opened) {
      opened = true;
      void openSignInPage(steps, page);
    }
  }
  return "timed out";
}

/** Starts a sign-in, stopping any loop that runs; resolves once it ended. */
export async function startChatGptSignIn(method: SignInMethod, steps: SignInSteps): Promise<void> {
  const mine = ++generation;
  const current = () => generation === mine;
  publish({ running: true, method, flow: null, error: null, openError: null });
  let outcome: string | null;
  try {
    outcome = await signInLoop(method, steps, current, (flow) => publish({ ...state, flow }));
    if (outcome === null && current()) await steps.finish();
  } catch (error) {
    outcome = messageOf(error);
  }
  if (!current()) return;
  publish({
    running: false,
    method: null,
    flow: null,
    error: outcome === null || outcome === "cancelled" ? null : outcome,
    openError: null,
  });
  steps.settle();
}

/**
 * Opens the sign-in page, by itself or again at the user's word. A failure stays in the state for the
 * block to show beside "Open the sign-in page again"; the sign-in itself goes on.
 */
export async function openSignInPage(steps: SignInSteps, url: string): Promise<void> {
  const mine = generation;
  let openError: string | null = null;
  try {
    await steps.open(url);
  } catch (error) {
    openError = messageOf(error);
  }
  if (generation === mine) publish({ ...state, openError });
}

/** "Use a code instead": stops the running loop before the agent's flow is cancelled, then starts again. */
export async function switchToCode(steps: SignInSteps, cancel: () => Promise<unknown>): Promise<void> {
  generation++;
  await cancel().catch(() => {});
  await startChatGptSignIn("device_code", steps);
}

/** Cancels at the agent; the loop sees no flow on its next read and ends quietly. */
export const cancelChatGptSignIn = (cancel: () => Promise<unknown>): Promise<unknown> =>
  cancel().catch(() => {});

export function useChatGptSignIn(): SignInState {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => state,
  );
}

/** Back to no sign-in at all (tests). */
export function resetChatGptSignIn(): void {
  generation++;
  publish(idle);
}
