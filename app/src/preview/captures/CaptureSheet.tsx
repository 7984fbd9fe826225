// A fresh picture of the preview: keep it, make it the project's picture, download it, or take it
// again. Closing drops it unless it was kept.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { api, type Project } from "../../agent";
import { CaptureDialog } from "./CaptureDialog";
import { captureFileName } from "./captureTexts";
import { downloadUrl } from "../../ui/download";
import { invalidateCaptures } from "./pictureQueries";
import { ProjectPictureButton } from "./ProjectPictureButton";
import { toPng } from "./toPng";

export interface CaptureSheetProps {
  project: Project;
  jpeg: string;
  onRetake: () => void;
  onClose: () => void;
}

const buttonClass = "self-start rounded border border-neutral-700 px-2 py-0.5 disabled:opacity-60";

export function CaptureSheet({ project, jpeg, onRetake, onClose }: CaptureSheetProps) {
  const client = useQueryClient();
  const keep = useMutation({
    mutationFn: () => api.captures.save(project.id, jpeg),
    onSuccess: () => invalidateCaptures(client, project.id),
  });
  return (
    <CaptureDialog label="A capture of the preview" onClose={onClose}>
      <div className="flex items-center justify-between">
        <h2 className="text-sm font-semibold">Capture</h2>
        <button type="button" title="Close without keeping it" className="px-1" onClick={onClose}>
          ✕
        </button>
      </div>
      <img src={jpeg} alt="What the preview showed" className="w-full rounded" />
      <p className="text-neutral-400">
        What you saw in the preview, 1280 × 720. Not right? Move in the preview and take it again.
      </p>
      <ProjectPictureButton project={project} png={() => toPng(jpeg)} />
      <button
        type="button"
        disabled={keep.isPending || keep.isSuccess}
        className={buttonClass}
        onClick={() => keep.mutate()}
      >
        {keep.isSuccess ? "Kept in Captures" : "Keep in Captures"}
      </button>
      {keep.error && <p className="text-amber-400">{keep.error.message}</p>}
      <div className="flex gap-2">
        <button
          type="button"
          className={buttonClass}
          onClick={() => downloadUrl(jpeg, captureFileName(project, new Date().toISOString()))}
        >
          Download
        </button>
        <button type="button" className={buttonClass} onClick={onRetake}>
          Take it again
        </button>
        <button type="button" className={buttonClass} onClick={onClose}>
          Close
        </button>
      </div>
    </CaptureDialog>
  );
}
