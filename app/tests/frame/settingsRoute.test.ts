import { beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../src/agent";
import { createQueryClient, queryClient } from "../../src/frame/queryClient";
import { SettingsRoute } from "../../src/frame/routes";
import { usageReportQuery } from "../../src/settings/usage/usageQuery";

const report = { total: { costUsd: 0, input: 0, output: 0 }, cacheHitRate: null, byModel: [], runs: [] };

describe("the settings route's loader", () => {
  beforeEach(() => {
    createQueryClient();
    vi.restoreAllMocks();
  });

  const load = (section: string | undefined) =>
    (SettingsRoute.options.loader as (context: { deps: { section?: string } }) => unknown)({
      deps: { section },
    });

  it.each([
    { section: "usage", asked: 1 },
    { section: "team", asked: 0 },
    { section: undefined, asked: 0 },
  ])(
    "for section $section asks for the usage report $asked time(s), without waiting",
    async ({ section, asked }) => {
      let answer: (value: typeof report) => void = () => undefined;
      const usage = vi
        .spyOn(api, "usage")
        .mockReturnValue(new Promise((resolve) => (answer = resolve)) as never);
      expect(load(section)).toBeUndefined();
      // The section's own query, made while the first request is out, joins it.
      const read = section === "usage" ? queryClient.fetchQuery(usageReportQuery) : undefined;
      expect(usage).toHaveBeenCalledTimes(asked);
      answer(report);
      if (read) expect(await read).toBe(report);
    },
  );
});
