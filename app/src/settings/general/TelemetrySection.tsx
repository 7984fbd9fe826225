// The "Help improve Quillmoor" section: the one switch for everything the application reports.
import { useState } from "react";
import { analytics } from "../../hosted/analytics";
import { telemetryClient } from "../../hosted/telemetry";
import { useSession } from "../../hosted/useSession";

export function TelemetrySection() {
  const session = useSession();
  const [on, setOn] = useState(telemetryClient.enabled);
  const change = (next: boolean) => {
    telemetryClient.set(next);
    analytics.setEnabled(next);
    setOn(next);
  };
  return (
    <section className="flex flex-col gap-3 text-sm">
      <h2 className="text-lg font-semibold">Help improve Quillmoor</h2>
      <p className="text-neutral-400">
        On by default; switch it off here any time. While signed in, each finished run sends one anonymized
        summary to Quillmoor: engine, model, template, prompt version, outcome, duration, counts of tool
        calls, approvals, denials and repairs, whether the build passed first time, tokens, cost, and the
        System One decisions (numbers only). Never your prompt, code, file names or tool arguments.
      </p>
      <p className="text-neutral-400">
        When something breaks in Quillmoor itself, a short error report is sent too: the kind of error, its
        message and where in the code of Quillmoor it happened, with the version and your system. The path of
        your home folder, email addresses and anything that looks like a key are taken out first, and a report
        is not tied to your account.
      </p>
      <p className="text-neutral-400">
        The app also counts how it is used: that it was opened, which screen is open, that a project was
        created and from which template, that a run started and how it ended, that an app was published. Once
        you are signed in these carry your account id, so that a download can be followed to a first project.
        It never records what is on the screen: no clicks, no typed text, no recordings.
      </p>
      <p className="text-neutral-400">
        The 👍 / 👎 under an agent message send that rating with the same kind of anonymized details, plus any
        comment you type. The message and your request go along only when you tick “Include this response and
        my request”.
      </p>
      <label className="flex items-center gap-2">
        <input type="checkbox" checked={on} onChange={(event) => change(event.target.checked)} /> Send run
        summaries, error reports and usage of the app
        {on && !session && <span className="text-neutral-500">(sign in to send)</span>}
      </label>
    </section>
  );
}
