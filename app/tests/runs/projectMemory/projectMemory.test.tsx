import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { installFakeBridge } from "../../support/fakeBridge";
import { json, stubFetch, type FetchCall } from "../../support/fakeFetch";
import { setAgentConnection } from "../../../src/agent";
import { ProjectMemoryPanel } from "../../../src/runs/projectMemory";
import { toggledServices } from "../../../src/runs/projectMemory/ConnectedServicesPicker";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0".repeat(64) });
});
afterEach(cleanup);

function renderPanel() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{children}</QueryClientProvider>
  );
  render(<ProjectMemoryPanel id="p1" />, { wrapper });
}

const posts = (calls: FetchCall[]) => calls.filter((call) => call.init.method === "POST");
const typeAndEnter = (text: string) => {
  const box = screen.getByPlaceholderText("Remember about this project…");
  fireEvent.change(box, { target: { value: text } });
  fireEvent.keyDown(box, { key: "Enter" });
  return box as HTMLInputElement;
};

describe("ProjectMemoryPanel", () => {
  it("counts the project's items and shows the empty text", async () => {
    stubFetch(() =>
      json({ user: [{ id: "u", scope: "user", kind: "fact", title: "U", body: "" }], project: [] }),
    );
    renderPanel();
    await screen.findByText("Nothing saved about this project yet.");
    expect(screen.getByRole("heading").textContent).toBe(" Project memory · 0");
  });

  it("saves a convention with a 60-character title and the whole text, then empties the box", async () => {
    const calls = stubFetch(() => json({ user: [], project: [] }));
    renderPanel();
    const text = `  ${"x".repeat(98)}`;
    const box = typeAndEnter(text);
    await waitFor(() => expect(box.value).toBe(""));
    const [post] = posts(calls);
    expect(post.url).toBe("http://127.0.0.1:6100/memory?projectId=p1");
    expect(post.init.body).toBe(
      JSON.stringify({ scope: "project", kind: "convention", title: text.slice(0, 60), body: text }),
    );
  });

  it("saves nothing for blanks and keeps the text after a failed add", async () => {
    const calls = stubFetch((call) =>
      call.init.method === "POST" ? json({ error: "no" }, { status: 500 }) : json({ user: [], project: [] }),
    );
    renderPanel();
    typeAndEnter("   ");
    expect(posts(calls)).toHaveLength(0);
    const box = typeAndEnter("Use metres");
    await waitFor(() => expect(posts(calls)).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(box.value).toBe("Use metres");
  });
});

describe("choosing a project's apps", () => {
  it.each([
    [[], "slack", ["slack"]],
    [["github"], "slack", ["github", "slack"]],
    [["github", "slack"], "github", ["slack"]],
    [["slack"], "slack", []],
  ])("%j toggling %s gives %j", (chosen, app, next) => {
    expect(toggledServices(chosen, app)).toEqual(next);
  });
});
