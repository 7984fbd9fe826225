// The feedback dialog loads on the first press and stays, so what was typed survives closing it.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../../../src/hosted/useSession", () => ({ useSession: () => null }));
vi.mock("../../../src/hosted/webApi", () => ({ webApi: { appFeedback: vi.fn() } }));

const { FeedbackButton } = await import("../../../src/frame/feedback/FeedbackButton");

afterEach(cleanup);

describe("the feedback button", () => {
  it("opens the dialog on demand and keeps the typed words across closing", async () => {
    render(<FeedbackButton />);
    expect(screen.queryByPlaceholderText("What happened, what you expected, what is missing.")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Feedback" }));
    const words = await screen.findByPlaceholderText("What happened, what you expected, what is missing.");
    fireEvent.change(words, { target: { value: "The preview froze." } });
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByPlaceholderText("What happened, what you expected, what is missing.")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Feedback" }));
    expect(
      (
        screen.getByPlaceholderText(
          "What happened, what you expected, what is missing.",
        ) as HTMLTextAreaElement
      ).value,
    ).toBe("The preview froze.");
  });

  // Taken, so that the keys of a screen below (the designer's Escape) leave it alone.
  it("closes on Escape and takes the key", async () => {
    render(<FeedbackButton />);
    fireEvent.click(screen.getByRole("button", { name: "Feedback" }));
    await screen.findByPlaceholderText("What happened, what you expected, what is missing.");
    expect(fireEvent.keyDown(document.body, { key: "Escape" })).toBe(false);
    expect(screen.queryByPlaceholderText("What happened, what you expected, what is missing.")).toBeNull();
  });
});
