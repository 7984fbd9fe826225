import { PanelPlaceholder } from "./PanelPlaceholder";

export interface HeadsetAuthoringPanelProps {
  projectId: string;
  path: string;
  state: { samples: unknown[]; shot: unknown; info: Record<string, unknown> };
  onIntent: (intent: unknown) => void;
}

export function HeadsetAuthoringPanel(_props: HeadsetAuthoringPanelProps) {
  return <PanelPlaceholder title="Headset editing" />;
}
