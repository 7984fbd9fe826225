// The kit's theme: one editor per entry, each change written to the theme file.
import type { UiThemeEntry } from "../../agent";
import { ColourField, NumberField, SpringPicker, TextField } from "./fields";
import { themeNumberStep } from "./fieldValues";
import type { UiDesignState } from "./useUiDesigner";

const appearChoices = ["rise", "pop", "tilt", "none"];

function EntryEditor({ entry, design }: { entry: UiThemeEntry; design: UiDesignState }) {
  const set = (value: unknown) => design.setTheme(entry.name, value);
  const text = typeof entry.value === "string" ? entry.value : String(entry.value ?? "");
  if (entry.name === "motion") return <SpringPicker value={text} onCommit={set} />;
  if (entry.name === "appear")
    return (
      <select
        aria-label={entry.name}
        value={text}
        onChange={(event) => set(event.target.value)}
        className="rounded border border-neutral-700 bg-neutral-900"
      >
        {appearChoices.map((choice) => (
          <option key={choice}>{choice}</option>
        ))}
      </select>
    );
  if (entry.kind === "color") return <ColourField label={entry.name} value={text} onCommit={set} />;
  if (entry.kind === "number" && typeof entry.value === "number")
    return (
      <NumberField
        label={entry.name}
        value={entry.value}
        range={{ step: themeNumberStep(entry.value) }}
        locked={design.locked}
        onCommit={set}
      />
    );
  return <TextField label={entry.name} value={text} onCommit={set} />;
}

export function ThemeEditor({ design, theme }: { design: UiDesignState; theme: readonly UiThemeEntry[] }) {
  return (
    <section className="flex flex-col gap-1.5">
      <h3 className="font-medium text-neutral-200">Theme</h3>
      {theme.map((entry) => (
        <div key={entry.name} className="flex items-center gap-2">
          <span
            title={entry.note ? `theme.${entry.name}: ${entry.note}` : `theme.${entry.name}`}
            className="w-24 shrink-0 truncate text-neutral-400"
          >
            {entry.name}
          </span>
          <EntryEditor entry={entry} design={design} />
        </div>
      ))}
      <p className="text-neutral-500">Written to lib/theme.js. Parts that use a theme value follow it.</p>
    </section>
  );
}
