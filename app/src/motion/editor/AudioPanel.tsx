import type { MotionDocument } from "../document";
import type { MotionEdit } from "../edits";
import { PanelPlaceholder } from "./PanelPlaceholder";

export interface AudioPanelProps {
  projectId: string;
  document: MotionDocument;
  frame: number;
  playing: boolean;
  loopRange?: { start: number; end: number };
  locked: boolean;
  onEdit: (edit: MotionEdit) => void;
  onError: (message: string) => void;
}

export function AudioPanel(_props: AudioPanelProps) {
  return <PanelPlaceholder title="Audio" />;
}
