// JSON lists kept in local storage. Unreadable or malformed data reads as an empty list and failed
// writes are dropped: these lists only ever delay a report, they never stop the page.

export function readStoredList(key: string): unknown[] {
  try {
    const stored: unknown = JSON.parse(localStorage.getItem(key) ?? "[]");
    return Array.isArray(stored) ? stored : [];
  } catch {
    return [];
  }
}

/** Stores the list, or removes the key when the list is empty. */
export function writeStoredList(key: string, list: readonly unknown[]): void {
  try {
    if (list.length === 0) localStorage.removeItem(key);
    else localStorage.setItem(key, JSON.stringify(list));
  } catch {
    // Kept in memory only for this call; the next one reads what storage has.
  }
}
