// The USD model preview's place: an empty box of the preview's shape until the preview arrives.
import type { ModelPreviewProps } from "./ModelPreview";
import { PreviewPlaceholder } from "./PreviewPlaceholder";

export default function UsdModelPreview({ aspectRatio }: ModelPreviewProps) {
  return <PreviewPlaceholder aspectRatio={aspectRatio} text="The scene preview is not available yet." />;
}
