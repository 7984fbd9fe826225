// How a property's value is shown, when it may be edited, and how typed text becomes a value.

/** Texts this long or longer are shown read-only: an input is no place to edit them. */
export const MAX_EDITABLE_TEXT = 2048;
export const INVALID_VALUE_MESSAGE = "Enter a valid value, such as 0.5 or [1, 2, 3].";

const plainTextTypes = new Set(["string", "token"]);

export const valueText = (value: unknown) => (typeof value === "string" ? value : JSON.stringify(value));

export function isEditable(kind: string | undefined, value: unknown): boolean {
  if (kind !== "attribute" || value === undefined || value === null) return false;
  if (typeof value === "object" && !Array.isArray(value)) return false;
  return valueText(value).length < MAX_EDITABLE_TEXT;
}

/** The typed value: as is for text types, else JSON; null when it does not parse. */
export function parseValue(type: string | undefined, text: string): { value: unknown } | null {
  if (type !== undefined && plainTextTypes.has(type)) return { value: text };
  try {
    return { value: JSON.parse(text) };
  } catch {
    return null;
  }
}
