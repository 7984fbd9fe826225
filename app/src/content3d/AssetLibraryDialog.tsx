// Searching the asset library and importing a model into the project. Not available yet.
import { NotAvailablePanel } from "./NotAvailablePanel";

export interface AssetLibraryDialogProps {
  projectId: string;
  onClose: () => void;
  onImported: (path: string) => void;
}

export default function AssetLibraryDialog({ onClose }: AssetLibraryDialogProps) {
  return <NotAvailablePanel title="The asset library" onClose={onClose} />;
}
