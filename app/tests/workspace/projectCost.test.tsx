import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ProjectCost, projectCostText } from "../../src/workspace/ProjectCost";

const agent = vi.hoisted(() => ({ runs: [] as unknown[], usage: [] as unknown[] }));
vi.mock("../../src/agent", () => ({
  api: {
    usage: async () => ({ total: { costUsd: 0.05 }, runs: agent.usage }),
    runs: { list: async () => agent.runs },
  },
}));

afterEach(cleanup);

describe("the project's cost", () => {
  it.each([
    [0.05, 1, "$0.05 · 1 run"],
    [0, 3, "$0.00 · 3 runs"],
  ])("$%s over %d runs reads %s", (cost, count, text) => {
    expect(projectCostText(cost, count)).toBe(text);
  });

  it("counts every run, also those that reported no usage", async () => {
    agent.runs = [{ id: "a" }, { id: "b" }];
    agent.usage = [{ id: "a" }];
    render(
      <QueryClientProvider client={new QueryClient()}>
        <ProjectCost projectId="p1" />
      </QueryClientProvider>,
    );
    expect(await screen.findByText("$0.05 · 2 runs")).toBeTruthy();
  });
});
