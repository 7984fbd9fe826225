// File sizes in megabytes as the page shows them.

export const MB = 1048576;

/** Whole megabytes from 10 MB up, one decimal below, followed by " MB". */
export function megabytesText(bytes: number): string {
  return `${bytes >= 10 * MB ? Math.round(bytes / MB) : (bytes / MB).toFixed(1)} MB`;
}
