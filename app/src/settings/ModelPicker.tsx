// Chooses a model from a provider's list. A plain list until the searchable picker lands.
import type { PriceUnit } from "./accounts";

export interface PickerModel {
  id: string;
  name: string;
  note?: string;
}

export function ModelPicker({
  value,
  models,
  onChange,
  fallback,
  typed,
  disabled,
  className,
  title = "Model",
}: {
  value: string;
  models: PickerModel[];
  onChange: (modelId: string) => void;
  unit?: PriceUnit;
  fallback?: string;
  typed?: boolean;
  disabled?: boolean;
  className?: string;
  title?: string;
}) {
  const known = models.some((model) => model.id === value);
  return (
    <select
      className={className ?? "rounded border border-neutral-700 bg-neutral-900 px-1 py-0.5"}
      title={title}
      aria-label={title}
      value={value}
      disabled={disabled}
      onChange={(event) => onChange(event.target.value)}
    >
      {fallback !== undefined && <option value="">{fallback}</option>}
      {!known && value !== "" && (typed || fallback === undefined) && <option value={value}>{value}</option>}
      {models.map((model) => (
        <option key={model.id} value={model.id} title={model.note}>
          {model.name}
        </option>
      ))}
    </select>
  );
}
