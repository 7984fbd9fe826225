import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { UpdatesSection } from "../../../src/settings/general/UpdatesSection";

const shell = vi.hoisted(() => ({ check: vi.fn() }));
vi.mock("../../../src/agent", () => ({ isDesktopApp: () => true }));
vi.mock("../../../src/shell/desktop", async (original) => ({
  ...(await original<typeof import("../../../src/shell/desktop")>()),
  isDesktopApp: () => true,
}));
vi.mock("../../../src/shell/appVersion", () => ({ appVersion: async () => "0.21.4", appVersionKey: ["v"] }));
vi.mock("../../../src/shell/updater", () => ({ checkForUpdate: shell.check }));

afterEach(cleanup);

function renderSection() {
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <UpdatesSection />
    </QueryClientProvider>,
  );
}

describe("UpdatesSection", () => {
  it("says that a copy which cannot replace itself updates the way it was installed, without a check", async () => {
    const refusal =
      "Quillmoor cannot update itself here: /opt/q is not a folder of its own that you can write to. Update it the same way you installed it.";
    shell.check.mockRejectedValue(refusal);
    renderSection();
    expect(await screen.findByText(refusal)).toBeTruthy();
    expect(screen.queryByText(/Could not check for updates/)).toBeNull();
    expect(screen.getByRole("button", { name: "Check for updates" })).toHaveProperty("disabled", true);
  });

  it("shows any other failed check as one", async () => {
    shell.check.mockRejectedValue("the download failed: Could not resolve host");
    renderSection();
    expect(
      await screen.findByText("Could not check for updates: the download failed: Could not resolve host"),
    ).toBeTruthy();
  });
});
