// The gate the page's own markup draws before any script has run (see pageGateMarkup.ts).

export const pageGateId = "launch-gate";

/**
 * When the page's gate began to animate, on the document's timeline (milliseconds); null when the
 * page has no such gate or it has not been drawn yet.
 */
export function pageGateStart(): number | null {
  const gate = document.getElementById(pageGateId);
  if (!gate || typeof gate.getAnimations !== "function") return null;
  const starts = gate
    .getAnimations({ subtree: true })
    .map((animation) => animation.startTime)
    .filter((start): start is number => typeof start === "number");
  return starts.length > 0 ? Math.min(...starts) : null;
}
