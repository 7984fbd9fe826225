// A page that hosts the model preview alone, as the assets panel will: the browser suite shows a
// project model in it, in an open or a collapsed panel, and counts the frames the viewer draws.
import { createRoot } from "react-dom/client";
import "./page.css";
import { ModelPreview } from "../../../src/content3d/ModelPreview";
import { loadAssetViewerModule } from "../../../src/content3d/assetViewerModule";

interface Shown {
  projectId: string;
  path: string;
  collapsed?: boolean;
}

declare global {
  interface Window {
    showModel: (shown: Shown) => void;
    countFrames: () => Promise<void>;
    frames: number;
  }
}

const root = createRoot(document.getElementById("root")!);

window.showModel = ({ projectId, path, collapsed = false }) =>
  root.render(
    <div className="w-80 p-4" hidden={collapsed} data-testid="panel">
      <ModelPreview projectId={projectId} path={path} />
    </div>,
  );

window.frames = 0;
window.countFrames = async () => {
  const { Viewer } = await loadAssetViewerModule();
  const render = Viewer.prototype.render;
  Viewer.prototype.render = function (this: typeof Viewer.prototype, width: number, height: number) {
    window.frames += 1;
    return render.call(this, width, height);
  };
};
