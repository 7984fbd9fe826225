import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeBridge } from "../../support/fakeBridge";

const fake = vi.hoisted(() => ({ fork: vi.fn(), navigate: vi.fn() }));
vi.mock("../../../src/agent", async (original) => ({
  ...(await original<typeof import("../../../src/agent")>()),
  api: { fork: fake.fork },
}));
vi.mock("../../../src/hosted/accountApi", () => ({ accountApi: { token: async () => "session-token" } }));
vi.mock("@tanstack/react-router", () => ({ useNavigate: () => fake.navigate }));

const { ForkDialog } = await import("../../../src/frame/community/ForkDialog");
const { ForkDialogOnDemand } = await import("../../../src/frame/community/ForkDialogOnDemand");
const { forkLinkListeners, handleDeepLinks } = await import("../../../src/frame/deepLinks");

beforeEach(() => vi.clearAllMocks());
afterEach(cleanup);

function shown(dialog = <ForkDialog />) {
  const client = new QueryClient();
  const stale = vi.spyOn(client, "invalidateQueries");
  render(<QueryClientProvider client={client}>{dialog}</QueryClientProvider>);
  return stale;
}

const callback = (appId: string) =>
  act(() => {
    for (const listener of forkLinkListeners.listeners) listener(appId);
  });

describe("the fork dialog", () => {
  it("asks, forks with the token, refreshes the projects and opens the new one", async () => {
    fake.fork.mockResolvedValue({ id: "orbit-garden" });
    const stale = shown();
    callback("k3v9x2qa");
    expect(screen.getByText("Continue from the app k3v9x2qa?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Continue from it" }));
    await vi.waitFor(() =>
      expect(fake.navigate).toHaveBeenCalledWith({ to: "/projects/$id", params: { id: "orbit-garden" } }),
    );
    expect(fake.fork).toHaveBeenCalledWith("k3v9x2qa", "session-token");
    expect(stale).toHaveBeenCalledWith({ queryKey: ["projects"] });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a failure stays in the notice until the next callback", async () => {
    fake.fork.mockRejectedValue(new Error("The maker's site is unreachable."));
    shown();
    callback("k3v9x2qa");
    fireEvent.click(screen.getByRole("button", { name: "Continue from it" }));
    expect(await screen.findByText("Could not fork k3v9x2qa: The maker's site is unreachable.")).toBeTruthy();
    callback("m7p2c8wd");
    expect(screen.getByText("Continue from the app m7p2c8wd?")).toBeTruthy();
  });

  it("a fork finishing after a newer callback keeps the newer question and only refreshes the list", async () => {
    let finish: (project: { id: string }) => void = () => {};
    fake.fork.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    const stale = shown();
    callback("k3v9x2qa");
    fireEvent.click(screen.getByRole("button", { name: "Continue from it" }));
    expect(await screen.findByText("Making a project from app k3v9x2qa…")).toBeTruthy();
    callback("m7p2c8wd");
    await act(async () => finish({ id: "orbit-garden" }));
    expect(screen.getByText("Continue from the app m7p2c8wd?")).toBeTruthy();
    expect(fake.navigate).not.toHaveBeenCalled();
    expect(stale).toHaveBeenCalledWith({ queryKey: ["projects"] });
  });

  it("stops listening once unmounted", () => {
    const before = forkLinkListeners.listeners.size;
    shown();
    expect(forkLinkListeners.listeners.size).toBe(before + 1);
    cleanup();
    expect(forkLinkListeners.listeners.size).toBe(before);
  });

  // The start-up links are read before the first screen is drawn, as after a reload.
  it("asks about a fork link the application started with once the dialog is there, and only then", async () => {
    const bridge = installFakeBridge((cmd) =>
      cmd === "plugin:deep-link|get_current" ? ["quillmoor://fork/k3v9x2qa"] : null,
    );
    try {
      handleDeepLinks(vi.fn());
      await vi.waitFor(() =>
        expect(bridge.invoke).toHaveBeenCalledWith("plugin:deep-link|get_current", undefined),
      );
      // The link's handling runs to its end before anything listens.
      await new Promise((resolve) => setTimeout(resolve));
      shown(<ForkDialogOnDemand />);
      expect(await screen.findByText("Continue from the app k3v9x2qa?")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      cleanup();
      shown(<ForkDialogOnDemand />);
      await act(async () => {});
      expect(screen.queryByRole("dialog")).toBeNull();
    } finally {
      removeBridge();
    }
  });

  it("loaded on the first callback, asks about the latest one that came while it loaded, then forks", async () => {
    fake.fork.mockResolvedValue({ id: "orbit-garden" });
    shown(<ForkDialogOnDemand />);
    expect(screen.queryByRole("dialog")).toBeNull();
    callback("k3v9x2qa");
    callback("m7p2c8wd");
    expect(await screen.findByText("Continue from the app m7p2c8wd?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Continue from it" }));
    await vi.waitFor(() => expect(fake.fork).toHaveBeenCalledWith("m7p2c8wd", "session-token"));
    callback("q4n8r1zt");
    expect(await screen.findByText("Continue from the app q4n8r1zt?")).toBeTruthy();
  });
});
