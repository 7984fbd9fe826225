import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { setAgentConnection } from "../../src/agent";
import { RunUndoBar } from "../../src/runs/RunUndoBar";
import { installFakeBridge } from "../support/fakeBridge";
import { json, stubFetch } from "../support/fakeFetch";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "t".repeat(64) });
});
afterEach(cleanup);

function bar(runId: string, afterSeq: number | undefined, onReverted = vi.fn()) {
  return <RunUndoBar runId={runId} afterSeq={afterSeq} onReverted={onReverted} />;
}

describe("RunUndoBar", () => {
  it("overwrites with exactly the refused request, even after the panel went back to live", async () => {
    const answers = [
      { restored: ["src/scene.js"], deleted: [], unknown: [], conflicts: ["package.json"] },
      { restored: ["package.json"], deleted: [], unknown: [], conflicts: [] },
    ];
    const calls = stubFetch(() => json(answers.shift()));
    const onReverted = vi.fn();
    const client = new QueryClient();
    const view = render(
      <QueryClientProvider client={client}>{bar("r1", 12, onReverted)}</QueryClientProvider>,
    );

    fireEvent.click(screen.getByRole("button", { name: /Undo after here/ }));
    await screen.findByText("1 changed since —");
    // The partial undo changed files, so the panel returns to live: the bar loses its point.
    expect(onReverted).toHaveBeenCalledTimes(1);
    view.rerender(
      <QueryClientProvider client={client}>{bar("r1", undefined, onReverted)}</QueryClientProvider>,
    );
    expect(screen.getByRole("button", { name: /Undo run/ })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "overwrite them too" }));
    await screen.findByText("restored 1");
    expect(calls.map((call) => [call.url, call.init.body])).toEqual([
      ["http://127.0.0.1:6100/runs/r1/revert", JSON.stringify({ afterSeq: 12, force: false })],
      ["http://127.0.0.1:6100/runs/r1/revert", JSON.stringify({ afterSeq: 12, force: true })],
    ]);
    expect(screen.queryByText("overwrite them too")).toBeNull();
  });
});
