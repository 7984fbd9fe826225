// Work the page may do once it has nothing else to do: fetching a screen's code ahead of its use.

/** Runs `work` when the page is next idle (soon after, where idle time cannot be told); returns its cancel. */
export function whenIdle(work: () => void): () => void {
  if (typeof requestIdleCallback === "function") {
    const handle = requestIdleCallback(work, { timeout: 5_000 });
    return () => cancelIdleCallback(handle);
  }
  const timer = setTimeout(work, 500);
  return () => clearTimeout(timer);
}
