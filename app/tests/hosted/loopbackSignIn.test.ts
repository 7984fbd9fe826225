import { afterEach, describe, expect, it, vi } from "vitest";

const agent = vi.hoisted(() => ({
  results: [] as { status: string; code?: string; error?: string }[],
  polls: 0,
  cancel: vi.fn(async () => {}),
  prepare: vi.fn(),
  preparedBeforeStart: false,
}));
vi.mock("../../src/agent", () => ({
  api: {
    signin: {
      start: async () => {
        agent.preparedBeforeStart = agent.prepare.mock.calls.length > 0;
        return { redirectTo: "http://127.0.0.1:5555/auth/callback" };
      },
      result: async () => {
        agent.polls++;
        return agent.results.shift() ?? { status: "waiting" };
      },
      cancel: agent.cancel,
    },
  },
}));
vi.mock("../../src/hosted/hostedClient", () => ({
  hostedClient: {
    auth: { prepare: agent.prepare, exchangeCodeForSession: async () => ({ data: {}, error: null }) },
  },
  hostedConfigured: true,
  notConfiguredMessage: "not configured",
}));

const { loopbackSignIn, cancelSignIn, signInPolls } = await import("../../src/hosted/signIn");

afterEach(() => {
  vi.useRealTimers();
  agent.results = [];
  agent.polls = 0;
});

describe("loopbackSignIn", () => {
  it("runs the browser step with the agent's loopback address before polling", async () => {
    agent.results = [{ status: "done", code: "c1" }];
    const step = vi.fn(async () => expect(agent.polls).toBe(0));
    await loopbackSignIn(step);
    expect(step).toHaveBeenCalledWith("http://127.0.0.1:5555/auth/callback");
  });

  it("starts loading the sign-in client before asking the agent to listen", async () => {
    agent.results = [{ status: "done", code: "c1" }];
    await loopbackSignIn(async () => {});
    expect(agent.preparedBeforeStart).toBe(true);
  });

  it.each([
    [{ status: "error", error: "The provider refused." }, "The provider refused."],
    [{ status: "idle" }, "cancelled"],
  ])("ends a waiting sign-in on %j", async (result, message) => {
    vi.useFakeTimers();
    agent.results = [{ status: "waiting" }, { status: "starting" }, result];
    const outcome = loopbackSignIn(async () => {}).catch((error: Error) => error.message);
    await vi.runAllTimersAsync();
    await expect(outcome).resolves.toBe(message);
    expect(agent.polls).toBe(3);
  });

  it("gives up after the last poll", async () => {
    vi.useFakeTimers();
    const outcome = loopbackSignIn(async () => {}).catch((error: Error) => error.message);
    await vi.runAllTimersAsync();
    await expect(outcome).resolves.toBe("Sign-in timed out. Try again.");
    expect(agent.polls).toBe(signInPolls);
  });
});

it("cancelSignIn ignores the agent's failure", async () => {
  agent.cancel.mockRejectedValueOnce(new Error("gone"));
  await expect(cancelSignIn()).resolves.toBeUndefined();
});
