// A stand-in for the shell's injected bridge in unit tests.
import { vi } from "vitest";
import type { ShellBridge } from "../../src/shell/bridge";

export interface FakeBridge extends ShellBridge {
  invoke: ReturnType<typeof vi.fn<ShellBridge["invoke"]>>;
  /** Delivers a shell event to the page's listeners. */
  fire(event: string, payload: unknown): void;
}

export function installFakeBridge(
  answer: (cmd: string, args?: Record<string, unknown>) => unknown,
): FakeBridge {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const bridge: FakeBridge = {
    invoke: vi.fn(async (cmd: string, args?: Record<string, unknown>) => answer(cmd, args)),
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    emit: async () => {},
    channel: (onmessage) => ({ id: 1, onmessage }),
    fire(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
  };
  window.__QUILLMOOR__ = bridge;
  return bridge;
}

export function removeBridge(): void {
  delete window.__QUILLMOOR__;
}
