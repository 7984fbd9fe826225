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
    (SettingsRoute.options.loader as (context: { deps: { section?: string } }) => Promise<void>)({
      deps: { section },
    });

  /** The usage request held open until `answer` is called. */
  function heldUsage() {
    let answer: (value: typeof report) => void = () => undefined;
    const usage = vi
      .spyOn(api, "usage")
      .mockReturnValue(new Promise((resolve) => (answer = resolve)) as never);
    return { usage, answer: (value: typeof report) => answer(value) };
  }

  it.each([
    { section: "usage", asked: 1 },
    { section: "team", asked: 0 },
    { section: undefined, asked: 0 },
  ])("for section $section asks for the usage report $asked time(s)", async ({ section, asked }) => {
    const { usage, answer } = heldUsage();
    const loaded = load(section);
    // The section's own query, made while the first request is out, joins it.
    const read = section === "usage" ? queryClient.fetchQuery(usageReportQuery) : undefined;
    expect(usage).toHaveBeenCalledTimes(asked);
    answer(report);
    await loaded;
    if (read) expect(await read).toBe(report);
  });

  it("does not hold the screen for the report: it settles with the request out, which the section joins", async () => {
    const { usage, answer } = heldUsage();
    await load("usage");
    expect(queryClient.getQueryData(usageReportQuery.queryKey)).toBeUndefined();
    const read = queryClient.fetchQuery(usageReportQuery);
    answer(report);
    expect(await read).toBe(report);
    expect(usage).toHaveBeenCalledTimes(1);
  });
});
