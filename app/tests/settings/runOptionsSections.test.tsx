import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AiAccount } from "../../src/settings/accounts/accountStore";

const opener = vi.hoisted(() => ({ openExternal: vi.fn(async (_address: string) => {}) }));
vi.mock("../../src/shell/opener", () => opener);
vi.mock("../../src/hosted/hostedSettings", () => ({
  hostedSettings: { authUrl: "", publishableKey: "", webApiBase: "https://maker.test" },
}));

const models = vi.hoisted(() => ({ list: vi.fn(async (_provider: string) => [] as unknown[]) }));
vi.mock("../../src/agent", async (original) => {
  const actual = await original<typeof import("../../src/agent")>();
  return { ...actual, api: { ...actual.api, models: models.list } };
});

const { FastModeSection } = await import("../../src/settings/run-options/FastModeSection");
const { ThinkingSelect } = await import("../../src/settings/run-options/ThinkingSelect");

afterEach(cleanup);

describe("the fast mode section", () => {
  it("opens the documentation on the configured maker site", () => {
    render(<FastModeSection />);
    fireEvent.click(screen.getByRole("button", { name: "How it works" }));
    expect(opener.openExternal).toHaveBeenCalledExactlyOnceWith("https://maker.test/docs/fast-mode");
  });
});

describe("the reasoning control", () => {
  const warning = "This Claude model needs reasoning. Choose Low, Medium or High.";
  const account: AiAccount = { id: "a1", provider: "claude-subscription", modelId: "claude-x" };

  it.each<[string, unknown[], boolean]>([
    ["a model that needs reasoning", [{ id: "claude-x", thinkingOff: false }], true],
    ["a model that may stop reasoning", [{ id: "claude-x", thinkingOff: true }], false],
  ])("with %s: Off disabled and the warning while Off is stored: %s", async (_case, listed, needs) => {
    localStorage.setItem("quillmoor.thinking", "off");
    models.list.mockResolvedValue(listed);
    render(
      <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
        <ThinkingSelect account={account} />
      </QueryClientProvider>,
    );
    await vi.waitFor(() => expect(models.list).toHaveBeenCalledWith("claude-subscription"));
    const off = screen.getByRole("option", { name: "Off" }) as HTMLOptionElement;
    await vi.waitFor(() => expect(off.disabled).toBe(needs));
    expect(screen.queryByText(warning) !== null).toBe(needs);
    // The stored level stays until the user picks another.
    expect(localStorage.getItem("quillmoor.thinking")).toBe("off");
    localStorage.clear();
  });
});
