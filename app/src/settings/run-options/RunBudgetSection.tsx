// The "Run budget" section: two caps, stored on "Save" only.
import { useState } from "react";
import { capFromText, runBudget } from "./runBudget";

const field = "w-32 rounded border border-neutral-700 bg-neutral-900 px-2 py-1 text-sm";

function CapField(props: { label: string; step: number; value: string; onChange: (text: string) => void }) {
  return (
    <label>
      {props.label}
      <input
        type="number"
        step={props.step}
        min={0}
        value={props.value}
        onChange={(event) => props.onChange(event.target.value)}
        className={field}
      />
    </label>
  );
}

export function RunBudgetSection() {
  const [initial] = useState(runBudget.get);
  const [cost, setCost] = useState(initial.maxCostUsd?.toString() ?? "");
  const [tokens, setTokens] = useState(initial.maxTokens?.toString() ?? "");
  const [saved, setSaved] = useState(false);

  const edit = (set: (text: string) => void) => (text: string) => {
    set(text);
    setSaved(false);
  };
  const save = () => {
    runBudget.set({ maxCostUsd: capFromText(cost), maxTokens: capFromText(tokens) });
    setSaved(true);
  };

  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">Run budget</h2>
      <p className="text-sm text-neutral-400">
        Hard caps per run. When the reported usage crosses either limit the run is aborted with a budget
        guardrail (cost is only known for providers that report it; tokens always are). Leave empty for no
        cap.
      </p>
      <div className="flex flex-wrap items-center gap-4 text-sm">
        <CapField label="max $ " step={0.01} value={cost} onChange={edit(setCost)} />
        <CapField label="max tokens " step={1000} value={tokens} onChange={edit(setTokens)} />
        <button type="button" onClick={save} className="rounded bg-neutral-100 px-3 py-1 text-neutral-900">
          Save
        </button>
        {saved && <span className="text-green-400">saved</span>}
      </div>
    </section>
  );
}
