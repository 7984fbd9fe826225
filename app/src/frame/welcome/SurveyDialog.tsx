// The welcome questions' dialog, animated in and out.
import { AnimatePresence, motion } from "motion/react";
import { X } from "lucide-react";
import { useState } from "react";
import { fadeVariants, popVariants, variantStates } from "../../ui/motionPresets";
import { surveyQuestions, toggleAnswer, type SurveyAnswers, type SurveyKey } from "./surveyAnswers";

export function SurveyDialog({
  visible,
  signedIn,
  onSkip,
  onSend,
}: {
  visible: boolean;
  signedIn: boolean;
  onSkip: () => void;
  onSend: (answers: SurveyAnswers) => void;
}) {
  return (
    <AnimatePresence>
      {visible ? (
        <motion.div
          key="survey"
          variants={fadeVariants}
          {...variantStates}
          className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 backdrop-blur-sm"
          onClick={(event) => event.target === event.currentTarget && onSkip()}
        >
          <motion.div
            variants={popVariants}
            role="dialog"
            aria-modal="true"
            aria-labelledby="welcome-heading"
            className="max-h-[90vh] w-[36rem] overflow-y-auto rounded border border-neutral-700 bg-neutral-900 p-4 text-sm text-neutral-200"
          >
            <SurveyForm signedIn={signedIn} onSkip={onSkip} onSend={onSend} />
          </motion.div>
        </motion.div>
      ) : null}
    </AnimatePresence>
  );
}

function SurveyForm({
  signedIn,
  onSkip,
  onSend,
}: {
  signedIn: boolean;
  onSkip: () => void;
  onSend: (answers: SurveyAnswers) => void;
}) {
  const [answers, setAnswers] = useState<SurveyAnswers>({});
  const chosen = (key: SurveyKey) => answers[key] ?? [];
  const answered = surveyQuestions.some(({ key }) => chosen(key).length > 0);
  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-start justify-between gap-2">
        <div>
          <h2 id="welcome-heading" className="text-base text-neutral-100">
            Welcome. Four quick questions?
          </h2>
          <p className="text-neutral-400">
            They help us build what you need. Choose as many answers as fit, and skip any question.
          </p>
        </div>
        <button type="button" aria-label="Close the questions" onClick={onSkip}>
          <X size={16} aria-hidden />
        </button>
      </div>
      {surveyQuestions.map(({ key, question, options }) => (
        <fieldset key={key} className="flex flex-col gap-1">
          <legend className="mb-1 text-neutral-100">{question}</legend>
          <div className="flex flex-wrap gap-1">
            {options.map((option) => {
              const pressed = chosen(key).includes(option.id);
              return (
                <button
                  key={option.id}
                  type="button"
                  aria-pressed={pressed}
                  className={`rounded-full border px-2 py-0.5 text-xs ${pressed ? "border-sky-500 bg-sky-600/30 text-sky-100" : "border-neutral-700"}`}
                  onClick={() => setAnswers({ ...answers, [key]: toggleAnswer(key, chosen(key), option.id) })}
                >
                  {option.label}
                </button>
              );
            })}
          </div>
          {key === "source" && chosen("source").includes("other") ? (
            <input
              aria-label="Where you heard about Quillmoor"
              placeholder="Where? (optional)"
              maxLength={80}
              className="rounded border border-neutral-700 bg-neutral-950 px-2 py-1"
              value={answers.source_other ?? ""}
              onChange={(event) => setAnswers({ ...answers, source_other: event.target.value })}
            />
          ) : null}
        </fieldset>
      ))}
      <div className="flex gap-2">
        <button
          type="button"
          disabled={!answered}
          className="rounded bg-sky-600 px-2 py-1 text-white disabled:opacity-50"
          onClick={() => onSend(answers)}
        >
          Send answers
        </button>
        <button type="button" className="rounded border border-neutral-700 px-2 py-1" onClick={onSkip}>
          Not now
        </button>
      </div>
      <p className="text-xs text-neutral-400">
        {signedIn
          ? "Kept with your Quillmoor account."
          : "Kept on this computer, and with your Quillmoor account once you sign in."}{" "}
        Until you answer, we ask once each time Quillmoor starts.
      </p>
    </div>
  );
}
