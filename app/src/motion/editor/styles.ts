// The editor's shared control styles.
export const fieldClass =
  "rounded border border-neutral-700 bg-neutral-900 px-1.5 py-0.5 text-xs text-neutral-100 disabled:opacity-50";
export const buttonClass =
  "rounded border border-neutral-700 px-2 py-0.5 text-xs text-neutral-200 hover:bg-neutral-800 disabled:opacity-40 aria-pressed:bg-sky-900 aria-pressed:border-sky-600";
export const sectionClass = "flex flex-col gap-1.5 rounded border border-neutral-800 p-2";
export const noteClass = "text-neutral-400";
