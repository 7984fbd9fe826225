// The welcome questions: offered once per start, 20 seconds after the page knows they were not
// answered; reopened from the headers' button until answered. The dialog's code loads when it first
// shows.
import { MessageCircleQuestion } from "lucide-react";
import { lazy, Suspense, useEffect, useState } from "react";
import { analytics } from "../../hosted/analytics";
import { useShownOnce } from "../shownOnce";
import type { SurveyAnswers } from "./surveyAnswers";
import { surveyVisibility, useSurveyOpen } from "./surveyVisibility";
import { useWelcome } from "./useWelcome";
import { takeEscape } from "../../ui/takeEscape";

const SurveyDialog = lazy(() =>
  import("./SurveyDialog").then((module) => ({ default: module.SurveyDialog })),
);

const OFFER_AFTER_MS = 20_000;
const THANKS_MS = 2500;

export function WelcomeSurvey() {
  const { done, signedIn, save } = useWelcome();
  const open = useSurveyOpen();
  const [thanks, setThanks] = useState(false);
  const visible = open && done === false;
  const shown = useShownOnce(visible);

  useEffect(() => {
    if (done !== false) return;
    const timer = setTimeout(() => surveyVisibility.offer(), OFFER_AFTER_MS);
    return () => clearTimeout(timer);
  }, [done]);
  useEffect(() => {
    if (!visible) return;
    const onKey = (event: KeyboardEvent) => {
      if (takeEscape(event)) surveyVisibility.hide();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [visible]);
  useEffect(() => {
    if (!thanks) return;
    const timer = setTimeout(() => setThanks(false), THANKS_MS);
    return () => clearTimeout(timer);
  }, [thanks]);

  const skip = () => {
    analytics.capture({ name: "survey_skipped" });
    surveyVisibility.hide();
  };
  const send = async (answers: SurveyAnswers) => {
    await save(answers);
    surveyVisibility.hide();
    setThanks(true);
  };

  return (
    <>
      {shown ? (
        <Suspense fallback={null}>
          <SurveyDialog
            visible={visible}
            signedIn={signedIn}
            onSkip={skip}
            onSend={(answers) => void send(answers)}
          />
        </Suspense>
      ) : null}
      {thanks ? (
        <div
          role="status"
          className="fixed bottom-4 left-1/2 z-50 -translate-x-1/2 rounded bg-neutral-800 px-3 py-2"
        >
          Thank you.
        </div>
      ) : null}
    </>
  );
}

export function SurveyButton() {
  const { done } = useWelcome();
  if (done !== false) return null;
  return (
    <button
      type="button"
      title="Four quick questions about you and what you want to make. Not answered yet."
      aria-label="Answer four quick questions"
      className="relative text-neutral-400 hover:text-neutral-100"
      onClick={() => surveyVisibility.show()}
    >
      <MessageCircleQuestion size={16} aria-hidden />
      <span className="absolute -top-0.5 -right-0.5 h-2 w-2 rounded-full bg-red-500" />
    </button>
  );
}
