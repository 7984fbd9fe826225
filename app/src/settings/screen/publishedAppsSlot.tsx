// The published-apps section is the frame's, which the settings never import; the frame lends it
// at start-up. Until then the section says it is not available yet.
import { createElement, type ComponentType } from "react";

let lent: ComponentType | null = null;

export function lendPublishedApps(component: ComponentType): void {
  lent = component;
}

export function PublishedAppsSection() {
  if (lent) return createElement(lent);
  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">Published apps</h2>
      <p className="text-sm text-neutral-400">Published apps is not available yet.</p>
    </section>
  );
}
