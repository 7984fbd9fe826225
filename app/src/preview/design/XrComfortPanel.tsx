// The comfort checks of the focused interface for the chosen device, each with a ready fix.
import {
  checkDevices,
  comfortChecks,
  fixAllPrompt,
  readyForDevice,
  type CheckDevice,
  type CheckLevel,
} from "./comfort";
import { partLabel } from "./parts";
import type { UiDesignState } from "./useUiDesigner";

const icons: Record<CheckLevel, { mark: string; colour: string }> = {
  ok: { mark: "✓", colour: "text-emerald-400" },
  warn: { mark: "!", colour: "text-amber-400" },
  fail: { mark: "✕", colour: "text-red-400" },
  info: { mark: "i", colour: "text-sky-400" },
};

export function XrComfortPanel({
  design,
  onAsk,
}: {
  design: UiDesignState;
  onAsk?: (prompt: string) => void;
}) {
  const { measure, device, focus } = design;
  const panel = focus ? partLabel(focus) : "Part";
  const checks = measure ? comfortChecks(measure, device, panel) : [];
  const deviceLabel = checkDevices.find((entry) => entry.id === device)?.label ?? "";
  const fixAll = onAsk ? fixAllPrompt(checks, panel, deviceLabel) : null;
  return (
    <section className="flex flex-col gap-1.5 text-xs">
      <div className="flex items-center gap-2">
        <h3 className="font-medium text-neutral-200">Checks</h3>
        <select
          aria-label="Device"
          value={device}
          onChange={(event) => design.setDevice(event.target.value as CheckDevice)}
          className="rounded border border-neutral-700 bg-neutral-900 px-1"
        >
          {checkDevices.map((entry) => (
            <option key={entry.id} value={entry.id}>
              {entry.label}
            </option>
          ))}
        </select>
      </div>
      {!measure ? (
        <p className="text-neutral-500">Measuring…</p>
      ) : (
        <ul className="flex flex-col gap-1.5">
          {checks.map((check, index) => (
            <li key={index} className="flex gap-1.5">
              <span
                aria-label={check.level}
                className={`w-3 shrink-0 text-center font-bold ${icons[check.level].colour}`}
              >
                {icons[check.level].mark}
              </span>
              <div className="flex min-w-0 flex-col gap-0.5">
                <button
                  type="button"
                  disabled={!check.part}
                  onClick={() => check.part && design.pickPart(check.part)}
                  className="self-start text-left text-neutral-200 enabled:hover:underline"
                >
                  {check.title}
                </button>
                {check.level !== "ok" && <p className="text-neutral-400">{check.detail}</p>}
                {check.ask && onAsk && (
                  <button
                    type="button"
                    disabled={design.locked}
                    onClick={() => onAsk(check.ask!)}
                    className="self-start text-sky-400 hover:underline disabled:opacity-50"
                  >
                    Ask the agent to fix it
                  </button>
                )}
              </div>
            </li>
          ))}
        </ul>
      )}
      {readyForDevice(checks, device) && <p className="text-emerald-400">Ready for this device.</p>}
      {fixAll && (
        <button
          type="button"
          disabled={design.locked}
          onClick={() => onAsk?.(fixAll)}
          className="self-start rounded bg-sky-800 px-2 py-0.5 text-white disabled:opacity-50"
        >
          Ask the agent to fix all {fixAll.split("\n").length - 1}
        </button>
      )}
    </section>
  );
}
