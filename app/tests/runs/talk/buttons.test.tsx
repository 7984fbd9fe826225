import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { DictationButton, ReadAloudButton } from "../../../src/runs/talk";

const voice = vi.hoisted(() => ({
  speak: vi.fn(),
  dictation: {
    state: "idle",
    error: null as string | null,
    level: 0,
    start: vi.fn(),
    stop: vi.fn(),
    cancel: vi.fn(),
  },
}));

vi.mock("../../../src/settings/voice", async (original) => ({
  ...(await original<object>()),
  voiceSupported: () => true,
  speak: voice.speak,
  playAudio: () => ({ done: new Promise(() => {}), pause: () => {} }),
  useDictation: () => ({ ...voice.dictation, clearError: () => {} }),
}));

afterEach(cleanup);

beforeEach(() => {
  voice.speak.mockReset().mockResolvedValue(new Blob(["x"]));
  voice.dictation = { ...voice.dictation, state: "idle", error: null };
  for (const name of ["start", "stop", "cancel"] as const) voice.dictation[name].mockReset();
});

test("one reading at a time: a second button takes over, and the first going away leaves it reading", async () => {
  const { rerender } = render(
    <>
      <ReadAloudButton key="a" text="First answer." />
      <ReadAloudButton key="b" text="Second answer." />
    </>,
  );
  const [first, second] = screen.getAllByRole("button", { name: "Read aloud" });
  await act(async () => fireEvent.click(first));
  expect(first.getAttribute("aria-label")).toBe("Stop reading");
  await act(async () => fireEvent.click(second));
  expect(first.getAttribute("aria-label")).toBe("Read aloud");
  expect(second.getAttribute("aria-label")).toBe("Stop reading");
  rerender(<ReadAloudButton key="b" text="Second answer." />);
  expect(screen.getByRole("button").getAttribute("aria-label")).toBe("Stop reading");
  expect(voice.speak.mock.calls.map(([text]) => text)).toEqual(["First answer.", "Second answer."]);
});

test("a reading whose speech fails shows the message as the title", async () => {
  voice.speak.mockRejectedValue(new Error("Voice did not answer (502)."));
  render(<ReadAloudButton text="Answer." />);
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Read aloud" })));
  expect(screen.getByRole("button").getAttribute("aria-label")).toBe("Voice did not answer (502).");
});

test.each([
  ["Escape", false, "cancel"],
  ["Enter", false, "stop"],
  ["Enter", true, null],
])("while listening, %s (shift %s) calls %s and goes no further", (key, shiftKey, called) => {
  voice.dictation.state = "listening";
  const onPage = vi.fn();
  document.addEventListener("keydown", onPage);
  render(<DictationButton onText={() => {}} onError={() => {}} />);
  fireEvent.keyDown(document.body, { key, shiftKey });
  document.removeEventListener("keydown", onPage);
  for (const name of ["stop", "cancel"] as const)
    expect(voice.dictation[name]).toHaveBeenCalledTimes(name === called ? 1 : 0);
  expect(onPage).toHaveBeenCalledTimes(called ? 0 : 1);
});

test("every change of the dictation's error reaches onError, null included", () => {
  const onError = vi.fn();
  const { rerender } = render(<DictationButton onText={() => {}} onError={onError} />);
  voice.dictation.error = "No microphone was found.";
  rerender(<DictationButton onText={() => {}} onError={onError} />);
  voice.dictation.error = null;
  rerender(<DictationButton onText={() => {}} onError={onError} />);
  expect(onError.mock.calls).toEqual([[null], ["No microphone was found."], [null]]);
});
