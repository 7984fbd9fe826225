// Texts shared by the lists of changed files and versions: a file change's mark and how long ago
// something happened.

/** "+" for an added file, "−" (a minus sign) for a removed one, "~" for any other change. */
export function changeMark(kind: string): string {
  if (kind === "added") return "+";
  if (kind === "removed") return "−";
  return "~";
}

/** How many `one`s there are, with "s" added unless there is exactly one. */
export function countText(count: number, one: string): string {
  return `${count} ${one}${count === 1 ? "" : "s"}`;
}

const MINUTE = 60;
const HOUR = 3600;
const DAY = 86400;
const WEEK = 604800;

/**
 * How long ago an ISO time was: "just now", minutes, hours and (with `days`) days, rounded down;
 * after that the date in the user's locale. A time in the future reads "just now"; text that is no
 * time reads as nothing.
 */
export function ageText(at: string, options: { days: boolean }, now = Date.now()): string {
  const time = Date.parse(at);
  if (Number.isNaN(time)) return "";
  const seconds = Math.max(0, (now - time) / 1000);
  if (seconds < MINUTE) return "just now";
  if (seconds < HOUR) return `${Math.floor(seconds / MINUTE)} min ago`;
  if (seconds < DAY) return `${Math.floor(seconds / HOUR)} h ago`;
  if (options.days && seconds < WEEK) return `${Math.floor(seconds / DAY)} d ago`;
  return new Date(time).toLocaleDateString();
}
