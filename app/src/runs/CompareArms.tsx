// Running one prompt in several arms side by side. Not available yet.
import type { CodeSelection } from "../agent/runs";

export function CompareArms(_props: {
  projectId: string;
  prompt: string | null;
  selection?: CodeSelection;
  onOpenRun: (runId: string) => void;
  onAdopted: () => void;
}) {
  return (
    <div className="grid h-full place-items-center bg-neutral-950 text-sm text-neutral-500">
      Comparing arms is not available yet.
    </div>
  );
}
