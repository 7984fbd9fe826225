// A short report to the maker from either header: what is being built, what got in the way, and
// in the user's words. The fields survive closing, except after a successful send.
import { X } from "lucide-react";
import { useEffect, useState } from "react";
import { webApi } from "../../hosted/webApi";
import { useSession } from "../../hosted/useSession";
import { feedbackBlockers, feedbackRecord, type FeedbackFields } from "./feedbackBlockers";
import { takeEscape } from "../../ui/takeEscape";

const CLOSE_AFTER_SENT_MS = 1800;
const emptyFields: FeedbackFields = { building: "", blocked: null, message: "", mayReply: true, contact: "" };

export function FeedbackDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const signedIn = Boolean(useSession());
  const [fields, setFields] = useState<FeedbackFields>(emptyFields);
  const [phase, setPhase] = useState<"edit" | "sending" | "sent">("edit");
  const [error, setError] = useState<string | null>(null);
  const set = (change: Partial<FeedbackFields>) => setFields({ ...fields, ...change });

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (takeEscape(event)) onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [open, onClose]);
  useEffect(() => {
    if (phase !== "sent") return;
    const timer = setTimeout(() => {
      setPhase("edit");
      onClose();
    }, CLOSE_AFTER_SENT_MS);
    return () => clearTimeout(timer);
  }, [phase, onClose]);

  const send = async () => {
    setError(null);
    setPhase("sending");
    try {
      await webApi.appFeedback(feedbackRecord(fields, signedIn));
      setFields({ ...fields, message: "", building: "", blocked: null });
      setPhase("sent");
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : "Your feedback could not be sent.");
      setPhase("edit");
    }
  };

  if (!open) return null;
  const field = "rounded border border-neutral-700 bg-neutral-950 px-2 py-1";
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60"
      onClick={(event) => event.target === event.currentTarget && onClose()}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="feedback-heading"
        className="w-[32rem] rounded border border-neutral-700 bg-neutral-900 p-4 text-sm text-neutral-200"
      >
        <div className="mb-2 flex items-start justify-between">
          <div>
            <h2 id="feedback-heading" className="text-base text-neutral-100">
              Tell me how it is going
            </h2>
            <p className="text-neutral-400">It comes straight to me, and I read all of it.</p>
          </div>
          <button type="button" aria-label="Close" onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        {phase === "sent" ? (
          <p>Thank you. It reached me.</p>
        ) : (
          <form
            className="flex flex-col gap-2"
            onSubmit={(event) => {
              event.preventDefault();
              void send();
            }}
          >
            <label className="flex flex-col gap-1">
              What are you building?
              <input
                className={field}
                maxLength={300}
                placeholder="A product configurator, a training, a game…"
                value={fields.building}
                onChange={(event) => set({ building: event.target.value })}
              />
            </label>
            <fieldset className="flex flex-col gap-1">
              <legend>What got in the way?</legend>
              <div className="flex flex-wrap gap-1">
                {feedbackBlockers.map((blocker) => (
                  <button
                    key={blocker.id}
                    type="button"
                    aria-pressed={fields.blocked === blocker.id}
                    className={`rounded-full border px-2 py-0.5 text-xs ${fields.blocked === blocker.id ? "border-sky-500 bg-sky-600/30" : "border-neutral-700"}`}
                    onClick={() => set({ blocked: fields.blocked === blocker.id ? null : blocker.id })}
                  >
                    {blocker.label}
                  </button>
                ))}
              </div>
            </fieldset>
            <label className="flex flex-col gap-1">
              In your words
              <textarea
                className={field}
                rows={4}
                maxLength={4000}
                placeholder="What happened, what you expected, what is missing."
                value={fields.message}
                onChange={(event) => set({ message: event.target.value })}
              />
            </label>
            <label>
              <input
                type="checkbox"
                checked={fields.mayReply}
                onChange={(event) => set({ mayReply: event.target.checked })}
              />{" "}
              I may answer you by e-mail
            </label>
            {fields.mayReply && !signedIn ? (
              <input
                className={field}
                type="email"
                aria-label="Your email"
                placeholder="Your email, so I can reply (optional)"
                value={fields.contact}
                onChange={(event) => set({ contact: event.target.value })}
              />
            ) : null}
            {error ? <p className="text-amber-400">{error}</p> : null}
            <div className="flex items-center gap-2">
              <button
                type="submit"
                disabled={!fields.message.trim() || phase === "sending"}
                className="rounded bg-sky-600 px-2 py-1 text-white disabled:opacity-50"
              >
                {phase === "sending" ? "Sending" : "Send to the maker"}
              </button>
              <span className="text-xs text-neutral-400">
                Sent with the app version. No project files, prompts or paths.
              </span>
            </div>
          </form>
        )}
      </div>
    </div>
  );
}
