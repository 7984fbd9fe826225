import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const opener = vi.hoisted(() => ({ openExternal: vi.fn(async (_address: string) => {}) }));
vi.mock("../../src/shell/opener", () => opener);
vi.mock("../../src/hosted/hostedSettings", () => ({
  hostedSettings: { authUrl: "", publishableKey: "", webApiBase: "https://maker.test" },
}));

const { FastModeSection } = await import("../../src/settings/run-options/FastModeSection");

afterEach(cleanup);

describe("the fast mode section", () => {
  it("opens the documentation on the configured maker site", () => {
    render(<FastModeSection />);
    fireEvent.click(screen.getByRole("button", { name: "How it works" }));
    expect(opener.openExternal).toHaveBeenCalledExactlyOnceWith("https://maker.test/docs/fast-mode");
  });
});
