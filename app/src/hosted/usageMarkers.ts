// First-time markers: when something first happened on this computer. Written once, never changed.

const markerKey = (marker: string) => `quillmoor.analytics.${marker}`;

/** Sets the marker when absent and answers whether it did; storage errors answer false. */
export function markFirstTime(marker: string): boolean {
  try {
    if (localStorage.getItem(markerKey(marker)) !== null) return false;
    localStorage.setItem(markerKey(marker), String(Date.now()));
    return true;
  } catch {
    return false;
  }
}
