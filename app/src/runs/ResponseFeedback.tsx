// The feedback bar under an agent's answer: read aloud, copy, good and bad response with its form.
import { Check, Copy, ThumbsDown, ThumbsUp } from "lucide-react";
import { useState } from "react";
import { api } from "../agent";
import { webApi, type FeedbackDelivery } from "../hosted/webApi";
import { Reveal, Swap } from "../ui/motionPresets";
import {
  feedbackCommentLimit,
  feedbackReasons,
  type FeedbackReason,
  type RatingRecord,
  type RunEventEnvelope,
} from "../agent/runs";
import type { FeedbackEnvelope } from "./runDigest";
import { ReadAloudButton } from "./talk";
import { messageOf } from "../ui/errorMessage";
import { useCopy } from "../ui/useCopy";

export const feedbackNotes = new Map<FeedbackDelivery, string>([
  ["sent", "Thanks — sent to Quillmoor."],
  ["signed_out", "Saved. It will be sent once you sign in to your Quillmoor account (Settings)."],
  ["failed", "Saved. Quillmoor could not be reached right now; it will be sent automatically later."],
]);

export function ResponseFeedback({
  runId,
  seq,
  text,
  rating,
  onRecorded,
}: {
  runId: string;
  seq: number;
  text: string;
  rating: FeedbackEnvelope | undefined;
  onRecorded: (envelope: RunEventEnvelope) => void;
}) {
  const current =
    rating?.event.rating === "up" || rating?.event.rating === "down" ? rating.event.rating : null;
  const copy = useCopy();
  const [formOpen, setFormOpen] = useState(false);
  const [reasons, setReasons] = useState<FeedbackReason[]>([]);
  const [comment, setComment] = useState("");
  const [shared, setShared] = useState(false);
  const [note, setNote] = useState<string | null>(null);

  async function recordRating(record: RatingRecord) {
    setNote(null);
    try {
      const answer = await api.runs.feedback(runId, { targetSeq: seq, ...record });
      if (answer.event) onRecorded(answer.event);
      const delivery = await webApi.feedback(answer.payload);
      if (record.rating !== "none") setNote(feedbackNotes.get(delivery) ?? feedbackNotes.get("failed")!);
    } catch (error) {
      setNote(`Could not save: ${messageOf(error)}`);
    }
  }

  const button =
    "rounded p-1 text-neutral-500 hover:bg-neutral-800 hover:text-neutral-200 aria-pressed:text-neutral-100";
  return (
    <div className="mt-1">
      <div className="flex items-center gap-1 text-xs">
        <ReadAloudButton text={text} className={button} />
        <button type="button" title="Copy" className={button} onClick={() => void copy.copy(text)}>
          <Swap id={copy.copied ? "copied" : "copy"}>
            {copy.copied ? <Check size={14} /> : <Copy size={14} />}
          </Swap>
        </button>
        <button
          type="button"
          title="Good response"
          aria-pressed={current === "up"}
          className={button}
          onClick={() => {
            setFormOpen(false);
            void recordRating({ rating: current === "up" ? "none" : "up" });
          }}
        >
          <ThumbsUp size={14} fill={current === "up" ? "currentColor" : "none"} />
        </button>
        <button
          type="button"
          title="Bad response"
          aria-pressed={current === "down"}
          className={button}
          onClick={() => {
            if (current === "down") {
              setFormOpen(false);
              void recordRating({ rating: "none" });
            } else setFormOpen((open) => !open);
          }}
        >
          <ThumbsDown size={14} fill={current === "down" ? "currentColor" : "none"} />
        </button>
        <Reveal as="span" className="ml-1 text-neutral-400">
          {note}
        </Reveal>
        {copy.error && <span className="ml-1 text-red-400">{copy.error}</span>}
      </div>
      <Reveal kind="expand">
        {formOpen && (
          <form
            className="mt-2 space-y-2 rounded border border-neutral-800 p-2 text-xs"
            onSubmit={(event) => {
              event.preventDefault();
              setFormOpen(false);
              void recordRating({ rating: "down", reasons, comment, shared });
            }}
          >
            <div className="flex flex-wrap gap-1">
              {feedbackReasons.map((reason) => {
                const chosen = reasons.includes(reason.id);
                return (
                  <button
                    key={reason.id}
                    type="button"
                    aria-pressed={chosen}
                    className={`rounded-full border px-2 py-0.5 ${
                      chosen
                        ? "border-rose-400 bg-rose-950 text-rose-100"
                        : "border-neutral-700 text-neutral-300"
                    }`}
                    onClick={() =>
                      setReasons((list) =>
                        chosen ? list.filter((id) => id !== reason.id) : [...list, reason.id],
                      )
                    }
                  >
                    {reason.label}
                  </button>
                );
              })}
            </div>
            <textarea
              rows={2}
              maxLength={feedbackCommentLimit}
              placeholder="What went wrong? (optional)"
              value={comment}
              onChange={(event) => setComment(event.target.value)}
              className="w-full resize-none rounded border border-neutral-700 bg-neutral-950 p-1.5 text-neutral-100"
            />
            <label className="flex items-start gap-1.5 text-neutral-400">
              <input type="checkbox" checked={shared} onChange={(event) => setShared(event.target.checked)} />
              <span>
                {" "}
                Include this response and my request, so the team can see what happened. Without it only
                anonymized details are sent (engine, model, prompt version, what the agent had done).
              </span>
            </label>
            <div className="flex gap-2">
              <button type="submit" className="rounded bg-neutral-200 px-2 py-1 text-neutral-900">
                Send feedback
              </button>
              <button
                type="button"
                className="rounded px-2 py-1 text-neutral-300"
                onClick={() => setFormOpen(false)}
              >
                Cancel
              </button>
            </div>
          </form>
        )}
      </Reveal>
    </div>
  );
}
