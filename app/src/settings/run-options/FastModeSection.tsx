// The "Fast mode" section: one switch, stored at once.
import { Zap } from "lucide-react";
import { useState } from "react";
import { hostedSettings } from "../../hosted/hostedSettings";
import { OpenButton } from "../../ui/ExternalLink";
import { fastMode } from "./fastMode";

export function FastModeSection() {
  const [on, setOn] = useState(fastMode.get);
  return (
    <section className="flex flex-col gap-3">
      <h2 className="flex items-center gap-2 text-lg font-semibold">
        <Zap size={18} aria-hidden /> Fast mode
      </h2>
      <p className="text-sm text-neutral-400">
        The agent changes large files without rewriting them, finds code by what it does, and reads long build
        output in short form. It works on this computer and in Cloud Agents, and uses Credits: 0.1 to 0.3 for
        most steps, about 1 for a code search.{" "}
        <OpenButton className="underline" address={`${hostedSettings.webApiBase}/docs/fast-mode`}>
          How it works
        </OpenButton>
      </p>
      <label className="flex items-center gap-2 text-sm">
        <input
          type="checkbox"
          checked={on}
          onChange={(event) => {
            fastMode.set(event.target.checked);
            setOn(event.target.checked);
          }}
        />
        Use Fast mode
      </label>
    </section>
  );
}
