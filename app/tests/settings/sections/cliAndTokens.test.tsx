import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { setAgentConnection } from "../../../src/agent";
import { CliAndTokens } from "../../../src/settings/cli";
import { installFakeBridge } from "../../support/fakeBridge";
import { json, stubFetch } from "../../support/fakeFetch";

vi.mock("../../../src/shell/opener", () => ({ openExternal: vi.fn(async () => {}) }));

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0".repeat(64) });
});
afterEach(cleanup);

const secret = "qm_0123456789abcdef0123456789abcdef0123456789abcdef";

describe("access tokens", () => {
  it("shows a new token once and keeps it out of every cache, sending the name as typed", async () => {
    const tokens: unknown[] = [];
    const calls = stubFetch(({ url, init }) => {
      const path = new URL(url).pathname;
      if (path === "/cli") return json({});
      if (path === "/tokens" && init.method === "POST") {
        tokens.push({ id: "t1", name: " ci ", scope: "read", createdAt: "2026-03-04T05:06:07.000Z" });
        return json({ token: secret });
      }
      return json(tokens);
    });
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    render(
      <QueryClientProvider client={client}>
        <CliAndTokens />
      </QueryClientProvider>,
    );
    expect(await screen.findByText("No access tokens.")).toBeTruthy();
    const create = screen.getByRole("button", { name: "Create token" }) as HTMLButtonElement;
    const name = screen.getByPlaceholderText("What it is for") as HTMLInputElement;
    fireEvent.change(name, { target: { value: "   " } });
    expect(create.disabled).toBe(true);
    fireEvent.change(name, { target: { value: " ci " } });
    fireEvent.change(screen.getByLabelText("Scope"), { target: { value: "read" } });
    fireEvent.click(create);

    expect(await screen.findByText(secret)).toBeTruthy();
    await screen.findByText("read · 2026-03-04");
    expect(name.value).toBe("");
    expect((screen.getByLabelText("Scope") as HTMLSelectElement).value).toBe("read");
    const post = calls.find((call) => call.init.method === "POST");
    expect(post?.init.body).toBe(JSON.stringify({ name: " ci ", scope: "read" }));

    const cached = JSON.stringify([
      client
        .getQueryCache()
        .getAll()
        .map((query) => query.state.data),
      client
        .getMutationCache()
        .getAll()
        .map((mutation) => mutation.state),
    ]);
    expect(cached).not.toContain(secret);
    expect(JSON.stringify(localStorage)).not.toContain(secret);
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "Install the quill command" })).toBeTruthy(),
    );
  });
});
