import { QueryClient } from "@tanstack/react-query";
import { vi } from "vitest";
import { api } from "../../src/agent";
import { vault } from "./vault";

/**
 * Before each case of a suite that mocks the secret store with the vault: an empty vault, no spies
 * left, an agent without a setup record; answers a fresh query cache.
 */
export function freshSettings(): QueryClient {
  vi.restoreAllMocks();
  vault.reset();
  vi.spyOn(api.setup, "get").mockResolvedValue(undefined as never);
  vi.spyOn(api.setup, "put").mockResolvedValue(undefined);
  return new QueryClient({ defaultOptions: { queries: { retry: false } } });
}
