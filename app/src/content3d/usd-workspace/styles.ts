// Class names the workspace's controls share.
export const button = "rounded border border-neutral-700 px-1.5 py-0.5 disabled:opacity-50";
export const field = "rounded border border-neutral-700 bg-neutral-900 px-1";
