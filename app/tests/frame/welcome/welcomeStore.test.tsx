import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { skipAnimationsInFile } from "../../support/skipAnimations";

const fake = vi.hoisted(() => ({
  welcome: vi.fn(),
  setWelcome: vi.fn(),
  capture: vi.fn(),
  survey: vi.fn(),
  session: null as unknown,
}));
vi.mock("../../../src/hosted/accountApi", () => ({
  accountApi: { welcome: fake.welcome, setWelcome: fake.setWelcome },
}));
vi.mock("../../../src/hosted/analytics", () => ({
  analytics: { capture: fake.capture, survey: fake.survey },
}));
vi.mock("../../../src/hosted/useSession", () => ({ useSession: () => fake.session }));

const { welcomeStorageKey, welcomeSurveyStore, readWelcome } =
  await import("../../../src/frame/welcome/welcomeStore");
const { surveyVisibility } = await import("../../../src/frame/welcome/surveyVisibility");
const { WelcomeSurvey } = await import("../../../src/frame/welcome/WelcomeSurvey");
// The dialog's code, which the page loads when the questions first show.
await import("../../../src/frame/welcome/SurveyDialog");

const stored = () => JSON.parse(localStorage.getItem(welcomeStorageKey) ?? "null");

skipAnimationsInFile();
beforeEach(() => {
  vi.clearAllMocks();
  localStorage.clear();
  fake.session = null;
  fake.setWelcome.mockResolvedValue(undefined);
  fake.welcome.mockResolvedValue({});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the welcome record", () => {
  it.each([
    ["absent", null, undefined],
    ["not JSON", "{", undefined],
    ["only unknown answers", JSON.stringify({ answers: { goal: ["chess"] }, sent: true }), undefined],
    [
      "sent only when true",
      JSON.stringify({ answers: { goal: ["art"] }, sent: "yes" }),
      { answers: { goal: ["art"] }, sent: false },
    ],
  ])("%s", (_name, text, expected) => {
    if (text !== null) localStorage.setItem(welcomeStorageKey, text);
    expect(readWelcome()).toEqual(expected);
  });

  it("storage that throws counts as no record, and saving survives it", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(readWelcome()).toBeUndefined();
    await expect(welcomeSurveyStore.save({ goal: ["art"] }, false)).resolves.toBeUndefined();
  });
});

describe("done and save", () => {
  it("signed out, answers stay unsent; signed in later, they are sent and marked", async () => {
    await welcomeSurveyStore.save({ goal: ["games"] }, false);
    expect(stored()).toEqual({ answers: { goal: ["games"] }, sent: false });
    expect(fake.setWelcome).not.toHaveBeenCalled();
    expect(fake.survey).toHaveBeenCalledWith({ goal: ["games"] });
    expect(await welcomeSurveyStore.done(true)).toBe(true);
    expect(fake.setWelcome).toHaveBeenCalledWith({ goal: ["games"] });
    expect(stored().sent).toBe(true);
  });

  it("a failed send keeps the answers unsent", async () => {
    fake.setWelcome.mockRejectedValue(new Error("offline"));
    await welcomeSurveyStore.save({ goal: ["games"] }, true);
    expect(stored().sent).toBe(false);
  });

  it.each([
    ["signed out, nothing here", false, {}, false],
    ["signed in, answered elsewhere", true, { answers: { role: ["developer"] } }, true],
    ["signed in, nothing anywhere", true, {}, false],
    ["signed in, the account unreachable", true, new Error("offline"), false],
  ])("%s", async (_name, signedIn, remote, expected) => {
    if (remote instanceof Error) fake.welcome.mockRejectedValue(remote);
    else fake.welcome.mockResolvedValue(remote);
    expect(await welcomeSurveyStore.done(signedIn)).toBe(expected);
    if (expected) expect(stored()).toEqual({ answers: { role: ["developer"] }, sent: true });
  });

  it("answers with nothing valid are not saved", async () => {
    await welcomeSurveyStore.save({ goal: ["chess"] }, true);
    expect(stored()).toBeNull();
    expect(fake.survey).not.toHaveBeenCalled();
  });
});

describe("the survey", () => {
  it("is offered once per load, 20 s after it is known unanswered; Escape hides it without a skip", async () => {
    vi.useFakeTimers();
    render(
      <QueryClientProvider client={new QueryClient()}>
        <WelcomeSurvey />
      </QueryClientProvider>,
    );
    await act(async () => vi.advanceTimersByTimeAsync(19_000));
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(1_000));
    expect(screen.getByText("Welcome. Four quick questions?")).toBeTruthy();
    // Taken, so that the keys of a screen below (the designer's Escape) leave it alone.
    expect(fireEvent.keyDown(document.body, { key: "Escape" })).toBe(false);
    await act(async () => vi.advanceTimersByTimeAsync(500));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(fake.capture).not.toHaveBeenCalled();
    act(() => surveyVisibility.offer());
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => surveyVisibility.show());
    fireEvent.click(screen.getByRole("button", { name: "Not now" }));
    expect(fake.capture).toHaveBeenCalledWith({ name: "survey_skipped" });
  });
});
