import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TeamAnswer } from "../../../src/hosted/webApi";
import { TeamSection } from "../../../src/settings/team";

const hosted = vi.hoisted(() => ({
  answer: {} as TeamAnswer,
  session: { user: { id: "u-admin" } } as unknown,
  confirm: vi.fn(async () => false),
  remove: vi.fn(async () => undefined),
  invite: vi.fn(async () => undefined),
}));

vi.mock("../../../src/hosted/useSession", () => ({ useSession: () => hosted.session }));
vi.mock("../../../src/shell/dialogs", () => ({ confirmAction: hosted.confirm }));
vi.mock("../../../src/hosted/webApi", () => ({
  webApi: {
    team: {
      get: async () => hosted.answer,
      remove: hosted.remove,
      invite: hosted.invite,
      answer: vi.fn(),
      revoke: vi.fn(),
      setRole: vi.fn(),
    },
  },
}));

afterEach(cleanup);
beforeEach(() => vi.clearAllMocks());

function renderSection() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <TeamSection />
    </QueryClientProvider>,
  );
}

const team = (role: string): TeamAnswer => ({
  team: {
    name: "Studio",
    role,
    members: [
      { userId: "u-owner", email: "o@x.example", role: "owner" },
      { userId: "u-admin", email: "a@x.example", role: "admin" },
      { userId: "u-member", email: "", role: "member" },
    ],
    invitations: [{ id: "i1", email: "new@x.example" }],
  },
  invited: [],
});

describe("the team section", () => {
  it("offers an admin roles and Remove on others, Leave on their own line, nothing on the owner", async () => {
    hosted.answer = team("admin");
    renderSection();
    expect(await screen.findByText("Team · Studio")).toBeTruthy();
    expect(screen.getAllByRole("combobox").map((select) => select.getAttribute("aria-label"))).toEqual([
      "Role of (no email)",
    ]);
    expect(
      screen.getAllByRole("button", { name: /^(Leave|Remove)$/ }).map((button) => button.textContent),
    ).toEqual(["Leave", "Remove"]);
    expect(screen.getByText("a@x.example (you)")).toBeTruthy();
    expect(screen.getByText("invited, not joined yet")).toBeTruthy();
  });

  it("sends nothing when the leave question is declined, and the trimmed address on invite", async () => {
    hosted.answer = team("admin");
    renderSection();
    fireEvent.click(await screen.findByRole("button", { name: "Leave" }));
    await vi.waitFor(() => expect(hosted.confirm).toHaveBeenCalledOnce());
    expect(hosted.confirm.mock.calls[0]).toEqual([expect.stringMatching(/^Leave this team\? /)]);
    expect(hosted.remove).not.toHaveBeenCalled();

    const field = screen.getByPlaceholderText("name@example.com");
    const invite = screen.getByRole("button", { name: "Invite" }) as HTMLButtonElement;
    fireEvent.change(field, { target: { value: "   " } });
    expect(invite.disabled).toBe(true);
    fireEvent.change(field, { target: { value: "  finn@x.example " } });
    fireEvent.submit(field.closest("form")!);
    await vi.waitFor(() => expect(hosted.invite).toHaveBeenCalledWith("finn@x.example"));
  });

  it("shows a member roles as text, no invite form, and two waiting invitations without a team", async () => {
    hosted.answer = team("member");
    hosted.session = { user: { id: "u-member" } };
    renderSection();
    await screen.findByText("Team · Studio");
    expect(screen.queryAllByRole("combobox")).toEqual([]);
    expect(screen.queryByPlaceholderText("name@example.com")).toBeNull();
    expect(screen.getAllByRole("button", { name: /^(Leave|Remove)$/ }).map((b) => b.textContent)).toEqual([
      "Leave",
    ]);
    cleanup();

    hosted.answer = {
      invited: [
        { id: "a", teamName: "One" },
        { id: "b", teamName: "Two" },
      ],
    };
    renderSection();
    expect(await screen.findAllByRole("button", { name: "Join" })).toHaveLength(2);
    expect(screen.queryByText(/\(you\)/)).toBeNull();
  });
});
