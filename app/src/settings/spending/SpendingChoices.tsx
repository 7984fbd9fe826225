// The radio lists and the autonomy panel of the spending section.
import { spendingDials, spendingJudges, vendorModes, type SpendingSettings } from "./spendingRecord";

type Change = (field: keyof SpendingSettings, value: unknown) => void;

export function RadioList<T extends string>(props: {
  name: string;
  choices: readonly { id: T; label: string; what?: string }[];
  value: string;
  onChoose: (id: T) => void;
  disabled?: boolean;
}) {
  return (
    <div role="radiogroup" className="flex flex-col gap-1">
      {props.choices.map((choice) => (
        <label
          key={choice.id}
          className={`flex gap-2 rounded p-2 text-sm ${props.value === choice.id ? "bg-neutral-800" : ""}`}
        >
          <input
            type="radio"
            name={props.name}
            checked={props.value === choice.id}
            disabled={props.disabled}
            onChange={() => props.onChoose(choice.id)}
          />
          <span className="flex flex-col">
            <span>{choice.label}</span>
            {choice.what && <span className="text-xs text-neutral-400">{choice.what}</span>}
          </span>
        </label>
      ))}
    </div>
  );
}

export function VendorModeChoice({ record, change }: { record: SpendingSettings; change: Change }) {
  return (
    <RadioList
      name="vendors"
      choices={vendorModes}
      value={record.vendors}
      onChoose={(id) => change("vendors", id)}
    />
  );
}

export function DialChoice({ record, change }: { record: SpendingSettings; change: Change }) {
  const asking = record.dial === "ask";
  return (
    <div className="flex flex-col gap-2">
      <h3 className="font-medium">How readily it pays</h3>
      <RadioList
        name="dial"
        choices={spendingDials}
        value={record.dial}
        onChoose={(id) => change("dial", id)}
      />
      <div
        className={`flex flex-col gap-2 rounded border p-3 ${record.autonomous ? "border-red-600" : "border-neutral-800"}`}
      >
        <label className="flex items-center gap-2 text-sm">
          <input
            type="checkbox"
            checked={record.autonomous && !asking}
            disabled={asking}
            onChange={(event) => change("autonomous", event.target.checked)}
          />
          Let the agent spend on its own, without asking
          <span className="rounded bg-red-900 px-1.5 text-xs">experimental · unsafe</span>
        </label>
        <p className="text-sm text-neutral-400">
          With this on, you are not asked: not for a service it has never paid, not when the judge is unsure,
          and not when nobody is there to answer. The choice above decides instead. <b>Finish fast</b> pays
          even through doubt; <b>Balanced</b> pays when the judge agrees or when there is no judge;{" "}
          <b>Save money</b> pays only when the judge is sure.
        </p>
        <p className="text-sm text-amber-400">
          An AI model can be wrong, and text it reads on the web can try to talk it into buying. The limits
          above are the only thing that then stands between it and the wallet: assume everything inside them
          can be spent, and keep in the wallet only what you accept losing. Three things still hold: nothing
          above the limit for one purchase is bought, a purchase the judge traces to text the agent read is
          refused, and it buys only from services that at least three others have paid in the last 30 days.
        </p>
        {asking && <p className="text-sm text-neutral-400">Not available with “Ask me every time”.</p>}
      </div>
    </div>
  );
}

export function JudgeChoice({ record, change }: { record: SpendingSettings; change: Change }) {
  return (
    <div className="flex flex-col gap-2">
      <h3 className="font-medium">Who judges whether a purchase is worth it</h3>
      <select
        aria-label="Who judges whether a purchase is worth it"
        className="self-start rounded border border-neutral-700 bg-neutral-900 px-2 py-1 text-sm"
        value={record.judge}
        onChange={(event) => change("judge", event.target.value)}
      >
        {spendingJudges.map((judge) => (
          <option key={judge.id} value={judge.id}>
            {judge.label}
          </option>
        ))}
      </select>
      <p className="text-sm text-neutral-400">
        The judge is shown your request, the agent&apos;s reason, what the service says of itself and its
        price. It never sees the wallet, the receiver or a transaction. It can make the agent stricter than
        the limits, never looser, and where it is not sure you are asked. With the first choice and no
        provider of your own, that judgement passes through Quillmoor&apos;s System One like its other
        judgements.
      </p>
    </div>
  );
}
