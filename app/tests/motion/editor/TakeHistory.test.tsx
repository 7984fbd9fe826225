import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";

const history = vi.hoisted(() => ({ read: vi.fn() }));
vi.mock("../../../src/agent", async (original) => {
  const actual = await original<typeof import("../../../src/agent")>();
  return { ...actual, api: { ...actual.api, motion: { ...actual.api.motion, history: history.read } } };
});

const { TakeHistory } = await import("../../../src/motion/editor/TakeHistory");

afterEach(cleanup);

it("shows a failed read with Retry, and after it the empty history", async () => {
  history.read.mockRejectedValueOnce(new Error("The agent is not answering."));
  history.read.mockResolvedValueOnce([]);
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <TakeHistory projectId="p1" path="film.motion.json" />
    </QueryClientProvider>,
  );
  expect(screen.getByRole("status").textContent).toBe("Loading saved edits…");
  const alert = await screen.findByRole("alert");
  expect(alert.textContent).toBe("Could not load saved edits. The agent is not answering.Retry");
  fireEvent.click(screen.getByRole("button", { name: "Retry" }));
  expect(
    await screen.findByText(
      "No saved edits recorded for this take yet. Save an animation change to start its history.",
    ),
  ).toBeTruthy();
  expect(history.read).toHaveBeenCalledWith("p1", "film.motion.json");
  expect(screen.queryByRole("alert")).toBeNull();
});
