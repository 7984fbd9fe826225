// The invitation after the first completed run: leave an e-mail address for a free account, then
// type the code from the e-mail (or open its link).
import { X } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { useId, useState, type FormEvent, type InputHTMLAttributes } from "react";
import { createPortal } from "react-dom";
import { nudgeState } from "../../hosted/nudgeState";
import { signInWithEmail, verifyEmailCode } from "../../hosted/signIn";
import { useCardSlot } from "../../ui/cardSlot";
import { riseVariants, variantStates } from "../../ui/motionPresets";

type Phase = "ask" | "sending" | "code" | "checking";

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error ? error.message : fallback;
}

const field =
  "w-full rounded border border-neutral-700 bg-neutral-950 px-2 py-1.5 text-sm text-neutral-100 placeholder:text-neutral-500";
const submit =
  "rounded bg-emerald-500 px-3 py-1.5 text-sm font-medium text-neutral-950 hover:bg-emerald-400 disabled:opacity-50";

function FieldWithButton({
  input,
  button,
  disabled,
}: {
  input: InputHTMLAttributes<HTMLInputElement>;
  button: string;
  disabled: boolean;
}) {
  return (
    <div className="flex gap-2">
      <input {...input} className={field} />
      <button type="submit" disabled={disabled} className={submit}>
        {button}
      </button>
    </div>
  );
}

/** The card while `show` holds, animated in and out. */
export function FirstSuccessPresence({ show }: { show: boolean }) {
  return <AnimatePresence>{show && <FirstSuccessCard key="first-success" />}</AnimatePresence>;
}

const panel = "rounded-lg border border-neutral-700 bg-neutral-900 p-4 text-neutral-200 shadow-xl";

export function FirstSuccessCard() {
  const slot = useCardSlot();
  const headingId = useId();
  const [phase, setPhase] = useState<Phase>("ask");
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);

  const askingEmail = phase === "ask" || phase === "sending";

  function sendEmail(event: FormEvent) {
    event.preventDefault();
    if (!email.includes("@") || phase === "sending") return;
    setError(null);
    setPhase("sending");
    signInWithEmail(email.trim(), () => setPhase("code")).then(
      () => nudgeState.done(),
      (failure: unknown) => {
        setError(messageOf(failure, "The email could not be sent."));
        setPhase("ask");
      },
    );
  }

  function checkCode(event: FormEvent) {
    event.preventDefault();
    if (!code.trim() || phase === "checking") return;
    setError(null);
    setPhase("checking");
    verifyEmailCode(email.trim(), code.trim()).then(
      () => nudgeState.done(),
      (failure: unknown) => {
        setError(messageOf(failure, "That code did not work."));
        setPhase("code");
      },
    );
  }

  const card = (
    <motion.div
      role="dialog"
      aria-labelledby={headingId}
      variants={riseVariants}
      {...variantStates}
      className={
        slot
          ? `m-3 w-[22rem] max-w-[calc(100%-1.5rem)] ${panel}`
          : `fixed right-4 bottom-4 z-50 w-[22rem] ${panel}`
      }
    >
      <div className="flex items-start gap-2">
        <h2 id={headingId} className="flex-1 text-base font-semibold text-neutral-100">
          Your first scene works
        </h2>
        <button
          type="button"
          aria-label="Close"
          onClick={() => nudgeState.done()}
          className="rounded p-1 text-neutral-400 hover:bg-neutral-800 hover:text-neutral-100"
        >
          <X size={16} />
        </button>
      </div>
      <p className="mt-1 text-sm text-neutral-400">
        Leave your email address to get a free Quillmoor account: keep your projects in sync and share what
        you build.
      </p>
      {askingEmail ? (
        <form onSubmit={sendEmail} className="mt-3">
          <FieldWithButton
            input={{
              type: "email",
              "aria-label": "Your email",
              autoComplete: "email",
              placeholder: "you@example.com",
              value: email,
              onChange: (event) => setEmail(event.target.value),
            }}
            button={phase === "sending" ? "Sending" : "Send"}
            disabled={!email.includes("@") || phase === "sending"}
          />
        </form>
      ) : (
        <form onSubmit={checkCode} className="mt-3">
          {phase === "code" && (
            <p className="mb-2 text-sm text-neutral-300">
              Sent. Open the link in the email, or type its code here.
            </p>
          )}
          <FieldWithButton
            input={{
              inputMode: "numeric",
              "aria-label": "Code from the email",
              placeholder: "Code from the email",
              autoComplete: "one-time-code",
              value: code,
              onChange: (event) => setCode(event.target.value),
            }}
            button={phase === "checking" ? "Checking" : "Sign in"}
            disabled={!code.trim() || phase === "checking"}
          />
        </form>
      )}
      {error && (
        <p role="alert" className="mt-2 text-sm text-red-400">
          {error}
        </p>
      )}
      <p className="mt-3 text-xs text-neutral-500">
        This makes a free Quillmoor account with that address. Building with your own AI account stays free
        either way.
      </p>
    </motion.div>
  );
  return slot ? createPortal(card, slot) : card;
}
