// Small settings in local storage. Blocked or full storage reads as nothing stored and drops
// writes: a setting never stops a run from starting.

export function readLocal(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Dropped without a message.
  }
}
