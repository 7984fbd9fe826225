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

/**
 * Marks the page's full stylesheet, which its markup asks for as a print sheet so that the first
 * paint (drawn by the page's own first-screen rules) does not wait for it.
 */
export const heldStylesheetAttribute = "data-held-stylesheet";

/** Applies the held stylesheets to the screen once each has loaded. */
export function applyHeldStylesheets(): void {
  for (const link of document.querySelectorAll<HTMLLinkElement>(`link[${heldStylesheetAttribute}]`)) {
    const apply = () => {
      link.media = "all";
      link.removeAttribute(heldStylesheetAttribute);
    };
    if (link.sheet) apply();
    else {
      link.addEventListener("load", apply, { once: true });
      // A sheet that failed is applied as well, so the screen does not differ from an unheld one.
      link.addEventListener("error", apply, { once: true });
    }
  }
}
