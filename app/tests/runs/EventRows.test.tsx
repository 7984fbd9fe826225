import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { RunEventList } from "../../src/runs/EventRows";
import type { RunEvent, RunEventEnvelope } from "../../src/agent/runs";
import { fixedRows } from "../support/fixedRows";

vi.mock("../../src/shell/opener", () => ({ openExternal: vi.fn(async () => {}) }));

afterEach(cleanup);

const env = (seq: number, event: RunEvent, runId = "r1"): RunEventEnvelope => ({
  runId,
  seq,
  ts: seq,
  event,
});

function renderList(events: RunEventEnvelope[], live = false) {
  const client = new QueryClient();
  return render(
    <QueryClientProvider client={client}>
      <RunEventList
        events={events}
        live={live}
        ratings={new Map()}
        onRecorded={vi.fn()}
        keyPrefix="r1:"
        freshAfter={0}
      />
    </QueryClientProvider>,
  );
}

describe("RunEventList", () => {
  it("renders Markdown without raw HTML, images as text and only web links", async () => {
    const { container } = renderList([
      env(1, {
        type: "text",
        text: "Hi <b>bold</b><script>alert(1)</script> ![cube](http://x/c.png) ![](a.png) [site](https://example.com) [bad](javascript:alert(1))",
      }),
    ]);
    await screen.findByText(/\[image: cube\]/, {}, { timeout: 10_000 });
    expect(screen.getByText("[image]")).toBeTruthy();
    expect(container.querySelector("b, script, img")).toBeNull();
    const links = [...container.querySelectorAll("a")].map((a) => a.getAttribute("href"));
    // The address as parsed, not as written.
    expect(links).toEqual(["https://example.com/"]);
    expect(screen.getByText("bad").tagName).toBe("SPAN");
    expect(container.textContent).not.toContain("blocked");
  });

  it("shows the feedback bar under answers but not under the user's echoed words or the local error", () => {
    renderList([
      env(1, { type: "text", text: "**You:** make it red" }),
      env(2, { type: "text", text: "**You:**no space" }),
      env(-1, { type: "error", message: "could not start" }, ""),
      env(3, { type: "completion", status: "success", summary: "" }),
    ]);
    expect(screen.getAllByTitle("Good response")).toHaveLength(2);
    expect(screen.getByText("could not start")).toBeTruthy();
    expect(screen.getByText("— success —")).toBeTruthy();
  });

  it("shows live reasoning as one Thinking block and finished reasoning with its word count", () => {
    const events = [
      env(1, { type: "thinking_delta", delta: "Reading the " }),
      env(2, { type: "text_delta" }),
      env(3, { type: "thinking_delta", delta: "scene first" }),
    ];
    renderList(events, true);
    expect(screen.getByText("Thinking…")).toBeTruthy();
    expect(screen.getByText("Reading the scene first")).toBeTruthy();
    cleanup();
    renderList(events, false);
    expect(screen.getByText("Thought · 4 words")).toBeTruthy();
  });

  it("marks rows newer than freshAfter for the entry animation", () => {
    const { container } = renderList([
      env(0, { type: "fragment_update", filePath: "a.js", code: "" }),
      env(1, { type: "fragment_update", filePath: "b.js", code: "" }),
    ]);
    expect([...container.querySelectorAll(".row-in")].map((row) => row.textContent)).toEqual(["✎ b.js"]);
  });

  it("isolates each name in a row and shows its direction controls as marks", () => {
    const { container } = renderList([
      env(1, { type: "tool_call", name: "edit\u202Efile", args: { file_path: "\u2067src/a.js" } }),
      env(2, { type: "reverted", files: ["a\u202Eb.js", "c.js"] }),
      env(3, { type: "session", engine: "pi", model: "m\u2066", tools: ["read"] }),
    ]);
    const rows = [...container.querySelectorAll(".font-mono.text-xs > div")];
    expect(rows.map((row) => row.textContent)).toEqual([
      "▸ edit\uFFFDfile \uFFFDsrc/a.js",
      "↶ undone: a\uFFFDb.js, c.js",
      "pi · m\uFFFD · tools: read",
    ]);
    expect(rows.map((row) => [...row.querySelectorAll("bdi")].map((name) => name.textContent))).toEqual([
      ["edit\uFFFDfile", "\uFFFDsrc/a.js"],
      ["a\uFFFDb.js", "c.js"],
      ["pi", "m\uFFFD", "read"],
    ]);
  });

  it("draws a long run as a window that ends at its last row, with the space of the rest kept", () => {
    // A 300 px box of 20 px rows.
    fixedRows({ row: 20, box: 300 });
    const events = Array.from({ length: 2000 }, (_, seq) =>
      env(seq, { type: "fragment_update", filePath: `f${seq}.js`, code: "" }),
    );
    const client = new QueryClient();
    const { container } = render(
      <QueryClientProvider client={client}>
        <div style={{ overflowY: "auto" }}>
          <RunEventList events={events} live ratings={new Map()} onRecorded={vi.fn()} keyPrefix="r1:" />
        </div>
      </QueryClientProvider>,
    );
    const rows = [...container.querySelectorAll("[data-row-key]")];
    expect(rows.length).toBeGreaterThan(10);
    expect(rows.length).toBeLessThan(200);
    expect(rows.at(-1)?.textContent).toBe("✎ f1999.js");
    const list = rows[0].parentElement as HTMLElement;
    expect(parseFloat(list.style.paddingTop)).toBe((2000 - rows.length) * 20);
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });
});
