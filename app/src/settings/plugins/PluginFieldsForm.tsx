// A plug-in's settings: one input per manifest field. Secret values go to the vault and are never
// shown again; the others are the agent's stored values.
import type { InstalledPlugin, PluginField } from "../../agent";
import type { FieldEdits } from "./fieldEdits";
import { isHttpsLink } from "./links";
import { control } from "./usePluginLists";
import { OpenButton } from "../../ui/ExternalLink";

interface FieldsFormProps {
  plugin: InstalledPlugin;
  edits: FieldEdits;
  stored: Readonly<Record<string, string>>;
  saving: boolean;
  onEdit: (field: string, value: string) => void;
  onSave: () => void;
}

function FieldLabel({ field }: { field: PluginField }) {
  return (
    <span className="text-xs text-neutral-300">
      {field.label}
      {field.optional ? " (optional)" : ""}
      {isHttpsLink(field.url) && (
        <>
          {" · "}
          <OpenButton className="underline" address={field.url}>
            where to get it
          </OpenButton>
        </>
      )}
    </span>
  );
}

export function PluginFieldsForm({ plugin, edits, stored, saving, onEdit, onSave }: FieldsFormProps) {
  const fields = plugin.manifest.fields ?? [];
  const edited = Object.keys(edits).length > 0;
  return (
    <div className="mt-2 flex flex-col gap-2">
      {fields.map((field) => {
        const typed = Object.hasOwn(edits, field.name) ? edits[field.name] : undefined;
        const value = field.secret ? (typed ?? "") : (typed ?? plugin.values[field.name] ?? "");
        const placeholder =
          field.secret && Object.hasOwn(stored, field.name) ? "Saved in the keychain" : (field.default ?? "");
        return (
          <label key={field.name} className="flex flex-col gap-1">
            <FieldLabel field={field} />
            <input
              type={field.secret ? "password" : "text"}
              autoComplete="off"
              className={control}
              value={value}
              placeholder={placeholder}
              onChange={(e) => onEdit(field.name, e.target.value)}
            />
            {field.help && <span className="text-xs text-neutral-500">{field.help}</span>}
          </label>
        );
      })}
      {edited && (
        <button type="button" className={`${control} self-start`} disabled={saving} onClick={onSave}>
          Save
        </button>
      )}
    </div>
  );
}
