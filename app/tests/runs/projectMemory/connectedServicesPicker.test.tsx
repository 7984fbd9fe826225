import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { analytics } from "../../../src/hosted/analytics";
import { useConnectedAccounts } from "../../../src/hosted/queries";
import { useSession } from "../../../src/hosted/useSession";
import { ConnectedServicesPicker } from "../../../src/runs/projectMemory";

vi.mock("../../../src/hosted/analytics", () => ({ analytics: { capture: vi.fn() } }));
vi.mock("../../../src/hosted/useSession", () => ({ useSession: vi.fn() }));
vi.mock("../../../src/hosted/queries", () => ({ useConnectedAccounts: vi.fn() }));
vi.mock("@tanstack/react-router", () => ({
  Link: ({ children }: { children: ReactNode }) => <a href="/settings?section=services">{children}</a>,
}));

const account = (app: string, appName: string, healthy: boolean, id = app) => ({ id, app, appName, healthy });

function accountsAre(list: ReturnType<typeof account>[]) {
  vi.mocked(useConnectedAccounts).mockReturnValue({
    data: list,
    isPending: false,
    error: null,
  } as unknown as ReturnType<typeof useConnectedAccounts>);
}

beforeEach(() => {
  localStorage.clear();
  vi.mocked(analytics.capture).mockClear();
  vi.mocked(useSession).mockReturnValue({ access_token: "t" } as ReturnType<typeof useSession>);
  accountsAre([
    account("slack", "Slack", true),
    account("github", "GitHub", false),
    account("slack", "Slack", false, "s2"),
  ]);
});
afterEach(cleanup);

describe("ConnectedServicesPicker", () => {
  it("draws nothing while signed out, and keeps the chosen apps for the next sign-in", () => {
    localStorage.setItem("quillmoor.services.p1", JSON.stringify(["slack"]));
    vi.mocked(useSession).mockReturnValue(null);
    const { container, rerender } = render(<ConnectedServicesPicker projectId="p1" />);
    expect(container.textContent).toBe("");
    vi.mocked(useSession).mockReturnValue({ access_token: "t" } as ReturnType<typeof useSession>);
    rerender(<ConnectedServicesPicker projectId="p1" />);
    expect(screen.getByRole("button", { name: "Remove Slack from this project" })).toBeTruthy();
    expect(screen.getByRole("button", { name: /Add/ })).toBeTruthy();
  });

  it("records one service_added for a choice, none for a removal, and leaves no key behind", () => {
    render(<ConnectedServicesPicker projectId="p1" />);
    fireEvent.click(screen.getByRole("button", { name: /Connect apps/ }));
    fireEvent.click(screen.getByRole("menuitemcheckbox", { name: /Slack/ }));
    expect(analytics.capture).toHaveBeenCalledTimes(1);
    expect(analytics.capture).toHaveBeenCalledWith({ name: "service_added", service: "slack" });
    expect(localStorage.getItem("quillmoor.services.p1")).toBe('["slack"]');
    fireEvent.click(screen.getByRole("button", { name: "Remove Slack from this project" }));
    expect(analytics.capture).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem("quillmoor.services.p1")).toBeNull();
  });

  it("pops the list in when it opens", async () => {
    render(<ConnectedServicesPicker projectId="p1" />);
    fireEvent.click(screen.getByRole("button", { name: /Connect apps/ }));
    const popUp = screen.getByText(/^The agent can use the apps you add here/).parentElement!;
    expect(popUp.style.opacity).toBe("0");
    await vi.waitFor(() => expect(popUp.style.opacity).toBe("1"), { timeout: 5000 });
  });

  it("shows an unhealthy chosen app amber and offers it disabled in the list", () => {
    localStorage.setItem("quillmoor.services.p1", JSON.stringify(["github", "gone"]));
    render(<ConnectedServicesPicker projectId="p1" />);
    const chip = screen.getByRole("button", { name: "Remove GitHub from this project" }).parentElement!;
    expect(chip.getAttribute("title")).toBe("GitHub needs connecting again in Settings");
    expect(screen.queryByRole("button", { name: /gone/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Add/ }));
    expect((screen.getByRole("menuitemcheckbox", { name: /GitHub/ }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    expect(screen.getByText("Connect another app")).toBeTruthy();
  });
});
