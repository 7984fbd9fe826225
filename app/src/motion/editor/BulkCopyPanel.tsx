import type { MotionDocument } from "../document";
import { PanelPlaceholder } from "./PanelPlaceholder";

export interface BulkCopyPanelProps {
  document: MotionDocument;
  targets: readonly { target?: string; name: string }[];
  selected: string | undefined;
  locked: boolean;
  onApply: (document: MotionDocument) => void;
}

export function BulkCopyPanel(_props: BulkCopyPanelProps) {
  return <PanelPlaceholder title="Copy animation to objects" />;
}
