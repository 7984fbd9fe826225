// The glTF model audition's place: an empty box of the preview's shape until the audition arrives.
import { PreviewPlaceholder } from "./PreviewPlaceholder";

export default function ProjectModelAudition({
  aspectRatio,
}: {
  projectId: string;
  path: string;
  aspectRatio?: number;
}) {
  return <PreviewPlaceholder aspectRatio={aspectRatio} text="The model audition is not available yet." />;
}
