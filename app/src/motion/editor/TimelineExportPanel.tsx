import { PanelPlaceholder } from "./PanelPlaceholder";

export interface TimelineExportPanelProps {
  source: string;
  dirty: boolean;
  disabled: boolean;
  aspectRatio: number;
  onExport: (request: Record<string, unknown>) => Promise<unknown>;
  onDownload: (path: string) => Promise<void>;
  onBusy: (busy: boolean) => void;
}

export function TimelineExportPanel(_props: TimelineExportPanelProps) {
  return <PanelPlaceholder title="Timeline export" />;
}
