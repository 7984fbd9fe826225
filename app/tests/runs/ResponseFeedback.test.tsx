import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ResponseFeedback } from "../../src/runs/ResponseFeedback";
import { revertSummary } from "../../src/runs/RunUndoBar";
import type { FeedbackEnvelope } from "../../src/runs/runDigest";

const mocks = vi.hoisted(() => ({
  feedback: vi.fn(),
  queue: vi.fn(),
}));
vi.mock("../../src/agent", () => ({ api: { runs: { feedback: mocks.feedback } } }));
vi.mock("../../src/hosted/webApi", () => ({ webApi: { feedback: mocks.queue } }));

afterEach(cleanup);
beforeEach(() => {
  mocks.feedback.mockReset();
  mocks.queue.mockReset();
  mocks.feedback.mockImplementation(async (_run: string, body: { targetSeq: number; rating: string }) => ({
    event: { runId: "r1", seq: 9, ts: 0, event: { type: "feedback", ...body } },
    payload: { opaque: true },
  }));
  mocks.queue.mockResolvedValue("signed_out");
});

const rated = (rating: "up" | "down" | "none"): FeedbackEnvelope => ({
  runId: "r1",
  seq: 8,
  ts: 0,
  event: { type: "feedback", targetSeq: 4, rating },
});

function renderBar(rating?: FeedbackEnvelope) {
  const onRecorded = vi.fn();
  render(<ResponseFeedback runId="r1" seq={4} text="Done." rating={rating} onRecorded={onRecorded} />);
  return onRecorded;
}

describe("ResponseFeedback", () => {
  it("says why a copy of the answer was refused", async () => {
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: () => Promise.reject(new Error("Write permission denied.")) },
    });
    try {
      renderBar();
      fireEvent.click(screen.getByTitle("Copy"));
      expect((await screen.findByText("Write permission denied.")).className).toContain("text-red-400");
    } finally {
      Reflect.deleteProperty(navigator, "clipboard");
    }
  });

  it("records a good rating, hands the payload to the queue and says how it went", async () => {
    const onRecorded = renderBar();
    await act(async () => fireEvent.click(screen.getByTitle("Good response")));
    expect(mocks.feedback).toHaveBeenCalledWith("r1", { targetSeq: 4, rating: "up" });
    expect(onRecorded).toHaveBeenCalledWith(expect.objectContaining({ seq: 9 }));
    expect(mocks.queue).toHaveBeenCalledWith({ opaque: true });
    expect(
      screen.getByText("Saved. It will be sent once you sign in to your Quillmoor account (Settings)."),
    ).toBeTruthy();
  });

  it.each([
    ["sent", "Thanks — sent to Quillmoor."],
    ["failed", "Saved. Quillmoor could not be reached right now; it will be sent automatically later."],
  ])("says how the delivery went: %s", async (delivery, note) => {
    mocks.queue.mockResolvedValue(delivery);
    renderBar();
    await act(async () => fireEvent.click(screen.getByTitle("Good response")));
    expect(screen.getByText(note)).toBeTruthy();
  });

  it("withdraws a rating without a note, and a bad rating without opening the form", async () => {
    renderBar(rated("up"));
    await act(async () => fireEvent.click(screen.getByTitle("Good response")));
    expect(mocks.feedback).toHaveBeenLastCalledWith("r1", { targetSeq: 4, rating: "none" });
    expect(screen.queryByText(/Saved|Thanks/)).toBeNull();
    cleanup();

    renderBar(rated("down"));
    await act(async () => fireEvent.click(screen.getByTitle("Bad response")));
    expect(mocks.feedback).toHaveBeenLastCalledWith("r1", { targetSeq: 4, rating: "none" });
    expect(screen.queryByPlaceholderText("What went wrong? (optional)")).toBeNull();
  });

  it("sends the form with the reasons in the order chosen, the comment and the share switch", async () => {
    renderBar(rated("none"));
    fireEvent.click(screen.getByTitle("Bad response"));
    fireEvent.click(screen.getByText("Too slow"));
    fireEvent.click(screen.getByText("Broke the app"));
    fireEvent.click(screen.getByText("Other"));
    fireEvent.click(screen.getByText("Other"));
    fireEvent.change(screen.getByPlaceholderText("What went wrong? (optional)"), {
      target: { value: "blank" },
    });
    await act(async () => fireEvent.click(screen.getByText("Send feedback")));
    expect(mocks.feedback).toHaveBeenCalledWith("r1", {
      targetSeq: 4,
      rating: "down",
      reasons: ["too_slow", "broke_app"],
      comment: "blank",
      shared: false,
    });
  });

  it("shows a failure and keeps the rating", async () => {
    mocks.feedback.mockRejectedValue(new Error("agent down"));
    renderBar();
    await act(async () => fireEvent.click(screen.getByTitle("Good response")));
    expect(screen.getByText("Could not save: agent down")).toBeTruthy();
    expect(screen.getByTitle("Good response").getAttribute("aria-pressed")).toBe("false");
  });
});

describe("revertSummary", () => {
  const result = (restored: number, deleted: number, unknown: number, conflicts = 0) => ({
    restored: Array(restored).fill("a"),
    deleted: Array(deleted).fill("b"),
    unknown: Array(unknown).fill("c"),
    conflicts: Array(conflicts).fill("d"),
  });
  it.each([
    [result(2, 1, 1), "restored 2 · removed 1 · 1 without history"],
    [result(0, 3, 0), "removed 3"],
    [result(0, 0, 0, 2), "nothing to undo"],
  ])("%j reads %s", (answer, text) => {
    expect(revertSummary(answer)).toBe(text);
  });
});
