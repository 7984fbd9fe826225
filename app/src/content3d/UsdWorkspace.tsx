// The USD inspector: a scene's layers, prims and properties beside its preview. Not available yet.
import type { ReactNode } from "react";
import { NotAvailablePanel } from "./NotAvailablePanel";

export interface UsdSelection {
  prim: string | null;
  onSelect: (prim: string | null) => void;
}

export interface UsdWorkspaceProps {
  projectId: string;
  initialPath: string;
  onClose: () => void;
  renderPreview: (path: string, revision: number, selection?: UsdSelection) => ReactNode;
}

export default function UsdWorkspace({ onClose }: UsdWorkspaceProps) {
  return <NotAvailablePanel title="The USD inspector" onClose={onClose} />;
}
