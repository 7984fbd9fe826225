// The project's captures. Not available yet.
import type { Project } from "../agent";

export function CapturesPanel(_props: { project: Project }) {
  return <p className="px-3 py-2 text-xs text-neutral-500">Captures are not available yet.</p>;
}
