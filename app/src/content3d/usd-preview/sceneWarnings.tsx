// What the page's view leaves out of a scene: the first messages, under a collapsible heading.
import type { UsdWarning } from "../usd/types";

export const SHOWN_WARNINGS = 12;

export function SceneWarnings({ warnings }: { warnings: UsdWarning[] }) {
  if (warnings.length === 0) return null;
  return (
    <details className="text-xs text-neutral-400">
      <summary>Not shown in this view ({warnings.length})</summary>
      <p>
        The scene file is unchanged. Exporting it from the scene tools gives a full report for the format you
        choose.
      </p>
      <ul className="list-disc pl-4">
        {warnings.slice(0, SHOWN_WARNINGS).map((warning, index) => (
          <li key={index}>{warning.message}</li>
        ))}
      </ul>
    </details>
  );
}
