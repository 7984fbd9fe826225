import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeBridge } from "../support/fakeBridge";

vi.mock("@tanstack/react-router", () => ({
  Outlet: () => <button>screen button</button>,
  useNavigate: () => vi.fn(),
}));
vi.mock("../../src/frame/launch/LaunchScreen", () => ({ LaunchScreen: () => null }));

const { RootLayout } = await import("../../src/frame/RootLayout");
const { closeGuard, closeProtectionError } = await import("../../src/shell/closeGuard");

function renderLayout() {
  return render(
    <QueryClientProvider client={new QueryClient()}>
      <RootLayout />
    </QueryClientProvider>,
  );
}

afterEach(() => removeBridge());

afterEach(cleanup);

describe("RootLayout", () => {
  it("reports the current value once on mount and shows a failed report with a working Retry", async () => {
    let failing = true;
    const bridge = installFakeBridge(() => {
      if (failing) throw "no shell";
      return null;
    });
    renderLayout();
    const alert = await screen.findByRole("alert", {}, { timeout: 5000 });
    expect(alert.textContent).toContain(closeProtectionError);
    expect(bridge.invoke).toHaveBeenCalledWith("set_unsaved_changes", { dirty: false });
    failing = false;
    await act(async () => screen.getByRole("button", { name: "Retry" }).click());
    await vi.waitFor(() => expect(screen.queryByRole("alert")).toBeNull(), { timeout: 5000 });
  });

  it("makes the page inert under the install cover while an update installs", async () => {
    const view = renderLayout();
    await act(() => closeGuard.beginInstall());
    expect(screen.getByRole("status").textContent).toBe(
      "Installing the update. Quillmoor will restart shortly.",
    );
    expect(screen.getByText("screen button").closest("[inert]")).not.toBeNull();
    act(() => closeGuard.endInstall());
    expect(screen.queryByRole("status")).toBeNull();
    expect(view.container.querySelector("[inert]")).toBeNull();
  });
});
