import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { AuthStatus } from "../../src/agent/engines";
import {
  openSignInPage,
  resetChatGptSignIn,
  signInPollMs,
  startChatGptSignIn,
  switchToCode,
  useChatGptSignIn,
  type SignInSteps,
} from "../../src/settings/ai/chatGptSignIn";
import { renderHook } from "@testing-library/react";

/** Steps whose status answers come from a script, the last one repeating. */
function steps(answers: (AuthStatus | Error)[]) {
  let index = 0;
  const fake = {
    status: vi.fn(async () => {
      const answer = answers[Math.min(index++, answers.length - 1)];
      if (answer instanceof Error) throw answer;
      return answer;
    }),
    login: vi.fn(async () => {}),
    open: vi.fn(),
    finish: vi.fn(async () => {}),
    settle: vi.fn(),
  } satisfies SignInSteps;
  return fake;
}

const out: AuthStatus = { loggedIn: false };
const running = (flow: Partial<NonNullable<AuthStatus["flow"]>> = {}): AuthStatus => ({
  loggedIn: false,
  flow: { status: "running", ...flow },
});
const state = () => renderHook(() => useChatGptSignIn()).result.current;

beforeEach(() => {
  vi.useFakeTimers();
  resetChatGptSignIn();
});
afterEach(() => vi.useRealTimers());

async function run(method: "browser" | "device_code", fake: SignInSteps, rounds = 1000) {
  const done = startChatGptSignIn(method, fake);
  for (let round = 0; round < rounds + 2; round++) await vi.advanceTimersByTimeAsync(signInPollMs);
  await done;
}

describe("the ChatGPT sign-in loop", () => {
  test("already signed in: finishes at once, opens no page, starts nothing", async () => {
    const fake = steps([{ loggedIn: true }]);
    await run("browser", fake, 0);
    expect(fake.login).not.toHaveBeenCalled();
    expect(fake.open).not.toHaveBeenCalled();
    expect(fake.finish).toHaveBeenCalledOnce();
    expect(fake.settle).toHaveBeenCalledOnce();
    expect(state()).toEqual({ running: false, method: null, flow: null, error: null, openError: null });
  });

  test("device code: the code shows and the verification page opens once, not on every poll", async () => {
    const waiting = running({
      verificationUri: "http://v/device",
      userCode: "AB-12",
      url: "http://v/browser",
    });
    const fake = steps([out, waiting, waiting, waiting, { loggedIn: true }]);
    const done = startChatGptSignIn("device_code", fake);
    await vi.advanceTimersByTimeAsync(signInPollMs * 2);
    expect(state().flow?.userCode).toBe("AB-12");
    await vi.advanceTimersByTimeAsync(signInPollMs * 3);
    await done;
    expect(fake.login).toHaveBeenCalledExactlyOnceWith("device_code");
    expect(fake.open).toHaveBeenCalledExactlyOnceWith("http://v/device");
    expect(fake.finish).toHaveBeenCalledOnce();
    expect(state().flow).toBeNull();
  });

  test("a page the browser could not open: its message stays while the sign-in goes on, until an opening goes through", async () => {
    const fake = steps([out, running({ url: "http://v/browser" })]);
    fake.open.mockRejectedValueOnce("Not allowed to open url http://v/browser");
    const done = startChatGptSignIn("browser", fake);
    await vi.advanceTimersByTimeAsync(signInPollMs * 3);
    expect(fake.open).toHaveBeenCalledOnce();
    expect(state()).toMatchObject({ running: true, openError: "Not allowed to open url http://v/browser" });
    await openSignInPage(fake, "http://v/browser");
    expect(state()).toMatchObject({ running: true, openError: null });
    fake.status.mockResolvedValue({ loggedIn: true });
    await vi.advanceTimersByTimeAsync(signInPollMs);
    await done;
    expect(state()).toEqual({ running: false, method: null, flow: null, error: null, openError: null });
  });

  test("400 rounds without an end: timed out", async () => {
    const fake = steps([out, running()]);
    await run("browser", fake, 400);
    expect(fake.status).toHaveBeenCalledTimes(401);
    expect(fake.finish).not.toHaveBeenCalled();
    expect(state().error).toBe("timed out");
    expect(fake.settle).toHaveBeenCalledOnce();
  });

  test.each<[string, (AuthStatus | Error)[], string | null]>([
    ["no flow at the agent: cancelled, nothing shown", [out, out], null],
    [
      "a flow that failed without a message",
      [out, { loggedIn: false, flow: { status: "error" } }],
      "sign-in failed",
    ],
    [
      "a flow that failed with one",
      [out, { loggedIn: false, flow: { status: "error", error: "denied" } }],
      "denied",
    ],
    ["a failed status read ends the loop with its message", [out, new Error("agent gone")], "agent gone"],
    ["a failed first read too", [new Error("no agent")], "no agent"],
  ])("%s", async (_name, answers, error) => {
    const fake = steps(answers);
    await run("browser", fake, 3);
    expect(state().error).toBe(error);
    expect(state().running).toBe(false);
    expect(fake.finish).not.toHaveBeenCalled();
    // Nothing is retried after a failed read.
    if (answers.at(-1) instanceof Error) expect(fake.status).toHaveBeenCalledTimes(answers.length);
  });

  test("using a code stops the running loop before the flow is cancelled; the stale loop neither opens nor finishes", async () => {
    const order: string[] = [];
    const browser = steps([out, running()]);
    const first = startChatGptSignIn("browser", browser);
    await vi.advanceTimersByTimeAsync(signInPollMs);
    // The stale loop would now see a page and a signed-in state.
    browser.status.mockResolvedValue({ loggedIn: true, flow: { status: "running", url: "http://stale" } });
    const code = steps([
      out,
      running({ verificationUri: "http://v/device", userCode: "C" }),
      { loggedIn: true },
    ]);
    const cancel = vi.fn(async () => {
      order.push("cancel");
    });
    code.login.mockImplementation(async () => {
      order.push("device_code");
    });
    const second = switchToCode(code, cancel);
    for (let round = 0; round < 5; round++) await vi.advanceTimersByTimeAsync(signInPollMs);
    await Promise.all([first, second]);
    expect(order).toEqual(["cancel", "device_code"]);
    expect(browser.open).not.toHaveBeenCalled();
    expect(browser.finish).not.toHaveBeenCalled();
    expect(browser.settle).not.toHaveBeenCalled();
    expect(code.open).toHaveBeenCalledExactlyOnceWith("http://v/device");
    expect(code.finish).toHaveBeenCalledOnce();
  });
});
