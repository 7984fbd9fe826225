import { QueryClient } from "@tanstack/react-query";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { api } from "../../src/agent";
import { refreshModelLists } from "../../src/settings/ai/queries";

let client: QueryClient;
beforeEach(() => {
  vi.restoreAllMocks();
  client = new QueryClient();
  client.setQueryData(["models", "routstr", "https://node.example"], []);
  client.setQueryData(["models", "anthropic", ""], []);
  // A query kept for no account at all.
  client.setQueryData(["models", "", ""], []);
  client.setQueryData(["engines"], []);
});

describe("Refresh model list", () => {
  test("asks the engines and every cached provider list again, Routstr's with its node, and stores the answers", async () => {
    vi.spyOn(api, "engines").mockResolvedValue([{ id: "codex", label: "Codex CLI" }]);
    const models = vi
      .spyOn(api, "models")
      .mockImplementation(async (provider) => [{ id: `${provider}-new` }]);
    const invalidated = vi.spyOn(client, "invalidateQueries");
    await refreshModelLists(client);
    expect(api.engines).toHaveBeenCalledExactlyOnceWith(true);
    expect(models.mock.calls.sort()).toEqual([
      ["anthropic", true, undefined],
      ["routstr", true, "https://node.example"],
    ]);
    expect(client.getQueryData(["models", "routstr", "https://node.example"])).toEqual([
      { id: "routstr-new" },
    ]);
    expect(client.getQueryData(["engines"])).toEqual([{ id: "codex", label: "Codex CLI" }]);
    expect(invalidated.mock.calls.map(([filters]) => filters?.queryKey)).toEqual([
      ["hosted-agent"],
      ["claude-subscription-status"],
    ]);
  });

  test("a failing list fails the refresh with its message", async () => {
    vi.spyOn(api, "engines").mockResolvedValue([]);
    vi.spyOn(api, "models").mockRejectedValue(new Error("node unreachable"));
    await expect(refreshModelLists(client)).rejects.toThrow("node unreachable");
  });
});
