import type { RefObject } from "react";
import type { RunEvent } from "../../agent/runs";
import type { MotionDocument } from "../document";
import { PanelPlaceholder } from "./PanelPlaceholder";
import type { TimelineExportPanelProps } from "./TimelineExportPanel";

export interface FilmExportPanelProps {
  projectId: string;
  document: MotionDocument;
  preview: RefObject<HTMLIFrameElement | null>;
  start: number;
  end: number;
  disabled: boolean;
  prepare: () => Promise<unknown>;
  renderAudio: (signal: AbortSignal) => Promise<unknown>;
  onEvents: (events: readonly RunEvent[]) => void;
  onBusy: (busy: boolean) => void;
  interchange: TimelineExportPanelProps;
}

export function FilmExportPanel(_props: FilmExportPanelProps) {
  return <PanelPlaceholder title="Export film" />;
}
