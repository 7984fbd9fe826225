// What the project page hands to everything it draws: the project, the view, the code and run
// state, and the page's actions. Slot entries read it; none of them keeps state of its own here.
import type { ReactNode } from "react";
import type { CodeSelection, Project } from "../agent";
import type { ReplaySnapshot } from "../code/CodePane";
import type { CodeWorkspace } from "../code/codeWorkspace";
import type { PreviewTarget } from "../preview/PreviewPane";
import type { AgentRun } from "../runs/useAgentRun";
import type { PreviewState } from "./usePreviewState";

export type WorkspaceView = "code" | "split" | "compare" | "preview";

export interface CompareRequest {
  prompt: string;
  selection?: CodeSelection;
}

export interface Workspace {
  id: string;
  /** The project once it has loaded. */
  project: Project | undefined;
  native: boolean;
  /** The template kind: "web" or a native engine. */
  kind: string;
  installing: boolean;
  inCloud: boolean;
  /** A preview can be shown: the project is native, or its preview runs. */
  previewShown: boolean;
  view: WorkspaceView;
  setView: (view: WorkspaceView) => void;
  showPreview: (target: PreviewTarget) => void;
  preview: PreviewState;
  code: CodeWorkspace;
  run: AgentRun;
  replay: ReplaySnapshot;
  setReplay: (files: ReplaySnapshot) => void;
  selection: CodeSelection | null;
  clearSelection: (which?: CodeSelection | null) => void;
  compareRequest: CompareRequest | null;
  compare: (prompt: string) => Promise<void>;
  ask: (prompt: string) => Promise<void>;
  setPageError: (message: string | null) => void;
  /** The file list and every file's saved text are read again. */
  markFilesStale: () => void;
  /** The project moved to a cloud agent or back: the view, the runs and every query start afresh. */
  movedCloud: () => void;
}

/** A tab of the left pane; a tab that has nothing to show yet answers null and the first tab shows. */
/** A panel that takes the whole left pane in place of the tabs while `active` holds. */
export interface LeftTakeoverSlot {
  id: string;
  active: (workspace: Workspace) => boolean;
  render: (workspace: Workspace) => ReactNode;
}

export interface LeftTabSlot {
  id: string;
  label: string;
  render: (workspace: Workspace) => ReactNode | null;
}

/** A menu of the header, drawn after the project's name in table order. */
export interface HeaderMenuSlot {
  id: string;
  render: (workspace: Workspace) => ReactNode;
}

/** What the centre pane shows and the key under which it fades in. */
export interface CentreContent {
  key: string;
  content: ReactNode;
}

/**
 * A button of the view switcher and what the centre shows in that view. A view that shows a
 * preview starts it first; one that cannot be shown yet answers null and the code shows.
 */
export interface ViewModeSlot {
  view: WorkspaceView;
  label: string;
  icon: ReactNode;
  title?: string;
  preview?: PreviewTarget;
  /** The label while a preview start runs. */
  startingLabel?: string;
  centre: (workspace: Workspace) => CentreContent | null;
}

/** A tab of the right-hand pane; a pane kept mounted keeps its state while another tab shows. */
export interface SidePaneSlot {
  id: string;
  label: string;
  keepMounted?: boolean;
  className: string;
  render: (workspace: Workspace) => ReactNode;
}
