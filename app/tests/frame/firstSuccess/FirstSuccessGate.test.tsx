import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const hosted = vi.hoisted(() => ({
  session: null as unknown,
  signInWithEmail: vi.fn(),
  verifyEmailCode: vi.fn(),
}));
vi.mock("../../../src/hosted/useSession", () => ({ useSession: () => hosted.session }));
vi.mock("../../../src/hosted/signIn", () => ({
  signInWithEmail: hosted.signInWithEmail,
  verifyEmailCode: hosted.verifyEmailCode,
}));

// Loaded once up front, so that each test's fresh page load only evaluates it again.
await import("../../../src/frame/FirstSuccessGate");

type NudgeModule = typeof import("../../../src/hosted/nudgeState");
let nudgeState: NudgeModule["nudgeState"];

/** A fresh page load with the nudge as stored, and the gate drawn. */
async function drawGate(stored: string | null) {
  if (stored) localStorage.setItem("quillmoor.nudge", stored);
  vi.resetModules();
  ({ nudgeState } = await import("../../../src/hosted/nudgeState"));
  const { FirstSuccessGate } = await import("../../../src/frame/FirstSuccessGate");
  render(<FirstSuccessGate />);
  // The card's code loads when it first shows.
  await act(async () => {
    await import("../../../src/frame/firstSuccess/FirstSuccessCard");
  });
}

const card = () => screen.queryByRole("dialog", { name: "Your first scene works" });

beforeEach(() => {
  hosted.session = null;
  hosted.signInWithEmail.mockReset();
  hosted.verifyEmailCode.mockReset();
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("FirstSuccessGate", () => {
  it("shows the card after the first completed run and never again once closed", async () => {
    await drawGate(null);
    expect(card()).toBeNull();
    act(() => nudgeState.due());
    await waitFor(() => expect(card()).not.toBeNull());
    expect(screen.getByText(/Building with your own AI account stays free either way/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await waitFor(() => expect(card()).toBeNull());
    expect(localStorage.getItem("quillmoor.nudge")).toBe("done");
  });

  it("goes into the place a screen hands over, and floats at the corner without one", async () => {
    await drawGate("due");
    expect(card()!.className).toContain("fixed");
    const { holdCardSlot } = await import("../../../src/ui/cardSlot");
    const place = render(<div data-testid="place" ref={holdCardSlot} />);
    await waitFor(() => expect(screen.getByTestId("place").contains(card())).toBe(true));
    expect(card()!.className).not.toContain("fixed");
    place.unmount();
    await waitFor(() => expect(card()!.className).toContain("fixed"));
  });

  it("settles the nudge without a card for a signed-in user", async () => {
    hosted.session = { access_token: "t" };
    await drawGate("due");
    expect(card()).toBeNull();
    expect(nudgeState.get()).toBe("done");
  });

  it("shows nothing while the session is still loading", async () => {
    hosted.session = undefined;
    await drawGate("due");
    expect(card()).toBeNull();
    expect(nudgeState.get()).toBe("due");
  });
});

describe("FirstSuccessCard", () => {
  const emailField = () => screen.getByRole("textbox", { name: "Your email" });

  it("sends the e-mail, then signs in with the code", async () => {
    let sent!: () => void;
    let finish!: () => void;
    hosted.signInWithEmail.mockImplementation((_email: string, onSent: () => void) => {
      sent = onSent;
      return new Promise<void>((_done, fail) => (finish = () => fail(new Error("cancelled"))));
    });
    hosted.verifyEmailCode.mockResolvedValue(undefined);
    await drawGate("due");
    const submit = screen.getByRole("button", { name: "Send" }) as HTMLButtonElement;
    fireEvent.change(emailField(), { target: { value: "ann.example.com" } });
    expect(submit.disabled).toBe(true);
    fireEvent.change(emailField(), { target: { value: "  ann@example.com " } });
    fireEvent.click(submit);
    expect(hosted.signInWithEmail).toHaveBeenCalledWith("ann@example.com", expect.any(Function));
    expect((screen.getByRole("button", { name: "Sending" }) as HTMLButtonElement).disabled).toBe(true);
    act(() => sent());
    expect(screen.getByText("Sent. Open the link in the email, or type its code here.")).toBeTruthy();
    const code = screen.getByRole("textbox", { name: "Code from the email" });
    expect(code.getAttribute("inputmode")).toBe("numeric");
    expect(code.getAttribute("autocomplete")).toBe("one-time-code");
    expect((screen.getByRole("button", { name: "Sign in" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(code, { target: { value: " 123456 " } });
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(hosted.verifyEmailCode).toHaveBeenCalledWith("ann@example.com", "123456");
    await waitFor(() => expect(card()).toBeNull());
    // The e-mail road's own end after a code sign-in shows nowhere.
    await act(async () => finish());
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    ["its message", new Error("Too many requests"), "Too many requests"],
    ["a fixed text for a non-error", "nope", "The email could not be sent."],
  ])("shows a failed e-mail request with %s and asks again", async (_, failure, text) => {
    hosted.signInWithEmail.mockImplementation(async () => {
      throw failure;
    });
    await drawGate("due");
    fireEvent.change(emailField(), { target: { value: "ann@example.com" } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect((screen.getByRole("button", { name: "Send" }) as HTMLButtonElement).disabled).toBe(false);
    expect(nudgeState.get()).toBe("due");
  });

  it.each([
    ["its message", new Error("Token has expired or is invalid"), "Token has expired or is invalid"],
    ["a fixed text for a non-error", 7, "That code did not work."],
  ])("shows a failed code check with %s and lets the user try again", async (_, failure, text) => {
    hosted.signInWithEmail.mockImplementation((_email: string, onSent: () => void) => {
      onSent();
      return new Promise(() => {});
    });
    hosted.verifyEmailCode.mockImplementation(async () => {
      throw failure;
    });
    await drawGate("due");
    fireEvent.change(emailField(), { target: { value: "ann@example.com" } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    fireEvent.change(await screen.findByRole("textbox", { name: "Code from the email" }), {
      target: { value: "000000" },
    });
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(screen.getByRole("button", { name: "Sign in" })).toBeTruthy();
    expect(card()).not.toBeNull();
  });
});
