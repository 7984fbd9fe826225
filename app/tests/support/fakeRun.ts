// The run controller's result as the agent panel reads it, idle unless told otherwise.
import { vi } from "vitest";
import type { AgentRun } from "../../src/runs/useAgentRun";

export function fakeRun(overrides: Partial<AgentRun> = {}): AgentRun {
  return {
    runId: null,
    state: null,
    running: false,
    events: [],
    liveFrom: -1,
    pending: null,
    approving: false,
    approvalError: null,
    connectionError: null,
    connecting: false,
    history: [],
    prompt: null,
    earlier: [],
    olderHidden: 0,
    retryConnection: vi.fn(),
    open: vi.fn(async () => {}),
    start: vi.fn(async () => "r1"),
    approve: vi.fn(async () => {}),
    steer: vi.fn(async () => {}),
    cancel: vi.fn(async () => {}),
    record: vi.fn(),
    reload: vi.fn(async () => {}),
    refreshRun: vi.fn(async () => {}),
    ...overrides,
  } as AgentRun;
}
