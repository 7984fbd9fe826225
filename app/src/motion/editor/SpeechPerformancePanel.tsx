import {
  SpeechPerformancePanel as Panel,
  type SpeechPerformancePanelProps,
} from "../speech/SpeechPerformancePanel";

export type { SpeechPerformancePanelProps };

/** Each object gets a panel of its own, so one character's cues never carry over to another. */
export function SpeechPerformancePanel(props: SpeechPerformancePanelProps) {
  return <Panel key={props.target} {...props} />;
}
