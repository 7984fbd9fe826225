// Capture a picture of the preview. Not available yet: the button says so and does nothing.
import type { Project } from "../agent";
import type { PreviewFrameRef } from "./bridge";

export function PreviewCaptureButton(_props: { project: Project; frame: PreviewFrameRef }) {
  return (
    <button type="button" disabled title="Capturing the preview is not available yet." className="opacity-40">
      Capture
    </button>
  );
}
