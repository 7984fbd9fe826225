import type { MotionDocument } from "../document";
import { PanelPlaceholder } from "./PanelPlaceholder";

export interface SpeechPerformancePanelProps {
  document: MotionDocument;
  target: string;
  name: string;
  morphs: readonly string[];
  frame: number;
  locked: boolean;
  onApply: (document: MotionDocument) => void;
}

export function SpeechPerformancePanel(_props: SpeechPerformancePanelProps) {
  return <PanelPlaceholder title="Speech performance" />;
}
