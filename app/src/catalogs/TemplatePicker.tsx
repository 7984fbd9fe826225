// Chooses the starting template of a new project. A plain list until the browsing dialog lands.
import { templateCatalog, templateIds } from "./templates";

export function TemplatePicker({ value, onChange }: { value: string; onChange: (id: string) => void }) {
  return (
    <select
      aria-label="Template"
      value={value}
      onChange={(event) => onChange(event.target.value)}
      className="rounded-md border border-neutral-800 bg-neutral-900 px-2 py-1.5 text-sm"
    >
      {templateIds.map((id) => (
        <option key={id} value={id}>
          {templateCatalog.get(id)?.label ?? id}
        </option>
      ))}
    </select>
  );
}
