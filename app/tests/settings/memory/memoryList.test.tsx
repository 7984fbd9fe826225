import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../support/fakeBridge";
import { fixedRows } from "../../support/fixedRows";
import { json, stubFetch } from "../../support/fakeFetch";
import { setAgentConnection, type MemoryItem } from "../../../src/agent";
import { firstCharacters, memoryFacts, MemoryList } from "../../../src/settings/memory";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0".repeat(64) });
});
afterEach(cleanup);

const day = (text: string) => new Date(text).toLocaleDateString("en-GB");
const item = (extra: Partial<MemoryItem> = {}): MemoryItem => ({
  id: "m1",
  scope: "user",
  kind: "preference",
  title: "Tabs",
  body: "Use tabs.\nAlways.",
  ...extra,
});

describe("memory facts", () => {
  it.each<[string, Partial<MemoryItem>, string[]]>([
    [
      "said by the user, never used",
      { provenance: "user_explicit", createdAt: "2026-03-04T10:00:00Z" },
      ["You said this", day("2026-03-04T10:00:00Z"), "not used yet"],
    ],
    [
      "learned, used three times, with evidence, stale",
      {
        provenance: "agent",
        createdAt: "2026-03-04T10:00:00Z",
        uses: 3,
        lastUsed: "2026-05-06T10:00:00Z",
        evidence: "README.md",
        stale: true,
      },
      [
        "Learned by the agent",
        day("2026-03-04T10:00:00Z"),
        `used 3× (last ${day("2026-05-06T10:00:00Z")})`,
        "from: README.md",
        "learned with an older Quillmoor — check it still holds",
      ],
    ],
    ["no provenance, no dates, zero uses", { uses: 0 }, ["Learned by the agent", "not used yet"]],
    ["an unreadable date", { createdAt: "soon" }, ["Learned by the agent", "not used yet"]],
  ])("%s", (_case, extra, facts) => {
    expect(memoryFacts(item(extra), "en-GB")).toEqual(facts);
  });

  it("cuts a title at 60 characters without splitting an emoji across character 60", () => {
    const text = `${"a".repeat(59)}🧭 and more`;
    expect(firstCharacters(text, 60)).toBe(`${"a".repeat(59)}🧭`);
    expect(firstCharacters("x".repeat(100), 60)).toHaveLength(60);
    expect(firstCharacters(`${"b".repeat(60)}🧭`, 60)).toBe("b".repeat(60));
  });
});

function renderList(items: MemoryItem[], projectId?: string) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const invalidated = vi.spyOn(client, "invalidateQueries");
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{children}</QueryClientProvider>
  );
  render(<MemoryList items={items} projectId={projectId} empty="Nothing here." />, { wrapper });
  return invalidated;
}

describe("MemoryList", () => {
  it("shows the empty text for no items", () => {
    renderList([]);
    expect(screen.getByText("Nothing here.")).toBeTruthy();
  });

  it("marks a stale title and keeps the body as its tooltip while closed", () => {
    renderList([item({ stale: true })]);
    const title = screen.getByRole("button", { name: "⚠ Tabs" });
    expect(title.getAttribute("title")).toBe("Use tabs.\nAlways.");
    expect(title.className).toContain("text-neutral-500");
  });

  it("keeps one item open at a time, with its body's line breaks", () => {
    renderList([item(), item({ id: "m2", title: "Spaces", body: "Never" })]);
    fireEvent.click(screen.getByRole("button", { name: "Tabs" }));
    expect(
      screen.getByText((_, node) => node?.textContent === "Use tabs.\nAlways." && node.tagName === "P"),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Spaces" }));
    expect(screen.queryByText(/Use tabs/)).toBeNull();
    expect(screen.getByText("Never")).toBeTruthy();
    expect(screen.getAllByRole("button", { expanded: true })).toHaveLength(1);
  });

  it("draws a long memory from its first item as a window of list items, and opens one", () => {
    fixedRows({ row: 20, box: 300 });
    const items = Array.from({ length: 2000 }, (_, index) =>
      item({ id: `m${index}`, title: `Item ${index}`, body: `Body ${index}` }),
    );
    renderList(items);
    const drawn = within(screen.getByRole("list")).getAllByRole("listitem");
    expect(drawn.length).toBeGreaterThan(10);
    expect(drawn.length).toBeLessThan(200);
    expect(drawn[0].textContent).toContain("Item 0");
    fireEvent.click(screen.getByRole("button", { name: "Item 3" }));
    expect(screen.getByText("Body 3")).toBeTruthy();
    expect(screen.getAllByRole("button", { expanded: true })).toHaveLength(1);
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it("pins with the project id and reloads every memory list", async () => {
    const calls = stubFetch(() => json({}));
    const invalidated = renderList([item({ scope: "project" })], "p 1");
    fireEvent.click(screen.getByRole("button", { name: "Pin" }));
    await waitFor(() => expect(invalidated).toHaveBeenCalledWith({ queryKey: ["memory"] }));
    expect(calls[0].url).toBe("http://127.0.0.1:6100/memory/project/m1?projectId=p%201");
    expect(calls[0].init.body).toBe(JSON.stringify({ pinned: true }));
  });

  it("saves an edit only with a title and body that are not blank, sent as typed", async () => {
    const calls = stubFetch(() => json({ error: "disk full" }, { status: 500 }));
    renderList([item()]);
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    fireEvent.change(screen.getByLabelText("Title"), { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(calls).toHaveLength(0);
    fireEvent.change(screen.getByLabelText("Title"), { target: { value: " Tabs " } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("disk full");
    expect(calls[0].init.body).toBe(JSON.stringify({ title: " Tabs ", body: "Use tabs.\nAlways." }));
    expect(screen.getByLabelText("What to remember")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByText("disk full")).toBeNull();
  });

  it("changes nothing shown when forgetting fails", async () => {
    const calls = stubFetch(() => json({ error: "no" }, { status: 500 }));
    const invalidated = renderList([item()]);
    fireEvent.click(screen.getByRole("button", { name: "Forget" }));
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0].init.method).toBe("DELETE");
    expect(invalidated).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Tabs" })).toBeTruthy();
  });
});
