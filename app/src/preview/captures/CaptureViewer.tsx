// One stored capture, large: its time and size, download, make it the project's picture, remove it.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { api, type Capture, type Project } from "../../agent";
import { confirmAction } from "../../shell/dialogs";
import { CaptureDialog } from "./CaptureDialog";
import { captureFileName, localTime, sizeText } from "./captureTexts";
import { downloadUrl } from "../../ui/download";
import { invalidateCaptures } from "./pictureQueries";
import { ProjectPictureButton } from "./ProjectPictureButton";
import { storedToPng } from "./toPng";

const buttonClass = "self-start rounded border border-neutral-700 px-2 py-0.5 disabled:opacity-60";

/** The capture's time as an ISO text for its download name; the text as given when unreadable. */
function isoTime(at: string | number): string {
  const date = new Date(at);
  return Number.isNaN(date.getTime()) ? String(at) : date.toISOString();
}

export function CaptureViewer({
  project,
  capture,
  url,
  onClose,
}: {
  project: Project;
  capture: Capture;
  url: string;
  onClose: () => void;
}) {
  const client = useQueryClient();
  const remove = useMutation({
    mutationFn: async () => {
      if (!(await confirmAction("Remove this capture?"))) return false;
      await api.captures.remove(project.id, capture.name);
      return true;
    },
    onSuccess: async (removed) => {
      if (!removed) return;
      onClose();
      await invalidateCaptures(client, project.id);
    },
  });
  return (
    <CaptureDialog label="A capture" onClose={onClose}>
      <img src={url} alt={`Capture of ${localTime(capture.at)}`} className="w-full rounded" />
      <p className="text-neutral-400">{`${localTime(capture.at)} · ${sizeText(capture.bytes)}`}</p>
      <ProjectPictureButton project={project} png={() => storedToPng(url)} />
      <div className="flex gap-2">
        <button
          type="button"
          className={buttonClass}
          onClick={() => downloadUrl(url, captureFileName(project, isoTime(capture.at)))}
        >
          Download
        </button>
        <button
          type="button"
          disabled={remove.isPending}
          className={buttonClass}
          onClick={() => remove.mutate()}
        >
          Remove
        </button>
        <button type="button" className={buttonClass} onClick={onClose}>
          Close
        </button>
      </div>
      {remove.error && <p className="text-amber-400">{remove.error.message}</p>}
    </CaptureDialog>
  );
}
