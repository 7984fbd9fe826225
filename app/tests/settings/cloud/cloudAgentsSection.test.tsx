import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { CloudAgentsSection } from "../../../src/settings/cloud/CloudAgentsSection";
import { openExternal } from "../../../src/shell/opener";
import { vault } from "../vault";

vi.mock("../../../src/shell/secretStore", async () => ({
  secretStore: (await import("../vault")).vault.store,
}));
vi.mock("../../../src/shell/opener", () => ({ openExternal: vi.fn(async () => {}) }));

beforeEach(() => {
  vault.reset();
  vi.mocked(openExternal).mockClear();
});
afterEach(cleanup);

function show() {
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <CloudAgentsSection />
    </QueryClientProvider>,
  );
}
const card = async (label: string) => (await screen.findByText(label)).closest("div")!;
const stored = (provider: string) => vault.values.get(`cloud.${provider}`);

describe("the cloud agents section", () => {
  test.each<[string, Record<string, string>, string | null, unknown]>([
    ["E2B sandbox", {}, "E2B API key is needed.", undefined],
    ["E2B sandbox", { "E2B API key": "  e2b_k  " }, null, { apiKey: "e2b_k" }],
    [
      "E2B sandbox",
      { "E2B API key": "e2b_k", "Domain — only for E2B running in your own cloud": " e2b.corp.example " },
      null,
      { apiKey: "e2b_k", domain: "e2b.corp.example" },
    ],
    ["Your own server", { "Agent address": "https://a.example:4747" }, "Agent token is needed.", undefined],
    [
      "Your own server",
      { "Agent address": "https://a.example:4747", "Agent token": "tok" },
      null,
      { url: "https://a.example:4747", token: "tok" },
    ],
  ])("saving %s with %j", async (label, typed, message, credentials) => {
    show();
    const form = within(await card(label));
    for (const [name, value] of Object.entries(typed))
      fireEvent.change(form.getByLabelText(name), { target: { value } });
    fireEvent.click(form.getByRole("button", { name: "Save" }));
    const provider = label === "E2B sandbox" ? "e2b" : "server";
    if (message) {
      expect(await form.findByText(message)).toBeTruthy();
      expect(stored(provider)).toBeUndefined();
      return;
    }
    await waitFor(() => expect(stored(provider)).toBeDefined());
    expect(JSON.parse(stored(provider)!)).toEqual(credentials);
    expect(await screen.findByText("set up")).toBeTruthy();
    expect(screen.queryByLabelText(Object.keys(typed)[0])).toBeNull();
  });

  test("secret fields are masked, placeholders carry the hint, and Get a key opens the key page", async () => {
    show();
    const key = (await screen.findByLabelText("E2B API key")) as HTMLInputElement;
    expect(key.type).toBe("password");
    expect(key.placeholder).toBe("E2B API key (e2b_…)");
    expect((screen.getByLabelText("Agent token") as HTMLInputElement).placeholder).toBe("Agent token");
    expect((screen.getByLabelText("Agent address") as HTMLInputElement).type).toBe("text");
    fireEvent.click(screen.getByRole("button", { name: "Get a key" }));
    expect(openExternal).toHaveBeenCalledWith(expect.stringContaining("e2b"));
  });

  test("stored credentials show set up and Remove, which brings the form back; a non-JSON value is none", async () => {
    vault.reset({ "cloud.server": '{"url":"https://a.example","token":"t"}', "cloud.e2b": "{broken" });
    show();
    const server = within(await card("Your own server"));
    expect(server.getByText("set up")).toBeTruthy();
    expect(server.queryByLabelText("Agent token")).toBeNull();
    expect(screen.getByLabelText("E2B API key")).toBeTruthy();
    fireEvent.click(server.getByRole("button", { name: "Remove" }));
    expect(await screen.findByLabelText("Agent token")).toBeTruthy();
    expect(stored("server")).toBeUndefined();
  });
});
