import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { api, type CryptoUsageEntry, type UsageReport } from "../../../src/agent";
import { UsageSection } from "../../../src/settings/usage";
import { usageWaitMs } from "../../../src/settings/usage/usageQuery";

vi.mock("@tanstack/react-router", () => ({
  Link: ({ children }: { children: ReactNode }) => <a href="/settings?section=purchases">{children}</a>,
}));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const entry = (index: number): CryptoUsageEntry => ({
  at: new Date(Date.UTC(2026, 1, 1) + index * 60_000).toISOString(),
  kind: index % 2 ? "top-up" : "inference",
  provider: "routstr",
  where: `node-${index}.example`,
  asset: "BTC",
  amount: "0.00012345",
  usd: 12.5,
});

const report = (crypto: CryptoUsageEntry[]): UsageReport => ({
  total: { costUsd: 1, input: 10, output: 2 },
  cacheHitRate: null,
  byModel: [{ model: "m", input: 10, output: 2, cacheHitRate: null, costUsd: 1 }],
  runs: [
    {
      runId: "r1",
      engine: "pi",
      model: "m",
      createdAt: 0,
      usage: { input: 10, output: 2, cacheRead: 0, cacheWrite: 0, costUsd: 1 },
    },
  ],
  crypto,
});

function renderSection(answer: UsageReport | Promise<UsageReport>) {
  vi.spyOn(api, "usage").mockReturnValue(Promise.resolve(answer));
  vi.spyOn(api.projects, "list").mockResolvedValue([]);
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <UsageSection />
    </QueryClientProvider>,
  );
}

/** The "Paid to" cell of each row of the crypto table. */
function paidTo(): string[] {
  const table = screen.getByRole("columnheader", { name: "Paid to" }).closest("table")!;
  return within(table)
    .getAllByRole("row")
    .slice(1)
    .map((row) => row.children[2]!.textContent ?? "");
}

describe("the usage section's crypto table", () => {
  it.each([
    { entries: 250, shown: 200 },
    { entries: 200, shown: 200 },
    { entries: 41, shown: 41 },
    { entries: 3, shown: 3 },
  ])(
    "of $entries entries ends up showing the first $shown in the agent's order",
    async ({ entries, shown }) => {
      renderSection(report(Array.from({ length: entries }, (_, index) => entry(index))));
      await screen.findByRole("button", { name: "Save as CSV" });
      await waitFor(() => expect(paidTo()).toHaveLength(shown));
      expect(paidTo()).toEqual(Array.from({ length: shown }, (_, index) => `node-${index}.example`));
    },
  );
});

describe("the usage section's crypto table in its first paint", () => {
  it.each([
    { headBottom: 700, shownFirst: 3 },
    { headBottom: 900, shownFirst: 0 },
    { headBottom: 100, shownFirst: 24 },
  ])(
    "with its head ending at $headBottom px in a 768 px window draws $shownFirst rows, then all 200",
    async ({ headBottom, shownFirst }) => {
      vi.spyOn(window, "innerHeight", "get").mockReturnValue(768);
      const measure = HTMLElement.prototype.getBoundingClientRect;
      vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (
        this: HTMLElement,
      ) {
        return this.tagName === "THEAD"
          ? DOMRect.fromRect({ x: 0, y: headBottom - 28, width: 600, height: 28 })
          : measure.call(this);
      });
      const frames: FrameRequestCallback[] = [];
      vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
      renderSection(report(Array.from({ length: 250 }, (_, index) => entry(index))));
      await screen.findByRole("button", { name: "Save as CSV" });
      expect(paidTo()).toEqual(Array.from({ length: shownFirst }, (_, index) => `node-${index}.example`));
      for (const frame of frames.splice(0)) frame(performance.now());
      await waitFor(() => expect(paidTo()).toHaveLength(200));
      expect(paidTo()[199]).toBe("node-199.example");
    },
  );
});

describe("the usage section while the report is on its way", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  const loading = () => screen.queryByText("…");
  const loaded = () => screen.queryByRole("button", { name: "Save every run as CSV" });

  it.each([
    { answer: "arrives", afterMs: usageWaitMs / 2, loadingShown: false },
    { answer: "arrives", afterMs: usageWaitMs * 2, loadingShown: true },
    { answer: "fails", afterMs: usageWaitMs / 2, loadingShown: true },
  ])(
    'when it $answer after $afterMs ms, "…" is shown: $loadingShown',
    async ({ answer, afterMs, loadingShown }) => {
      vi.useFakeTimers();
      let settle: () => void = () => undefined;
      renderSection(
        new Promise<UsageReport>((resolve, reject) => {
          settle = () => (answer === "arrives" ? resolve(report([])) : reject(new Error("down")));
        }),
      );
      let sawLoading = false;
      for (let ms = 0; ms < afterMs; ms += 50) {
        await act(() => vi.advanceTimersByTimeAsync(50));
        sawLoading ||= loading() !== null;
        // Nothing says "loading" within the wait.
        if (ms + 50 < usageWaitMs) expect(loading()).toBeNull();
      }
      settle();
      await act(() => vi.advanceTimersByTimeAsync(50));
      sawLoading ||= loading() !== null;
      expect(sawLoading).toBe(loadingShown);
      if (answer === "arrives") {
        await act(() => vi.advanceTimersByTimeAsync(1000));
        expect(loaded()).not.toBeNull();
      } else expect(loading()).not.toBeNull();
    },
  );
});
