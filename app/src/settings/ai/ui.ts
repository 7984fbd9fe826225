// Class names the section's parts share.
export const buttonClass =
  "rounded border border-neutral-700 px-2 py-1 text-sm hover:border-neutral-500 disabled:opacity-50";
export const fieldClass = "rounded border border-neutral-700 bg-neutral-900 px-2 py-1 text-sm";
export const noteClass = "text-xs text-neutral-400";
