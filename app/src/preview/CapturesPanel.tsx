// The workspace's Captures tab: the project's picture, the kept captures in a grid with a viewer,
// and a caption to share them with.
import { useState } from "react";
import type { Capture, Project } from "../agent";
import { CaptureViewer } from "./captures/CaptureViewer";
import { localTime } from "./captures/captureTexts";
import { useCaptureImage, useCaptureList, useProjectPicture } from "./captures/pictureQueries";
import { ShareIt } from "./captures/ShareIt";

function CaptureThumbnail({
  projectId,
  capture,
  onOpen,
}: {
  projectId: string;
  capture: Capture;
  onOpen: (url: string) => void;
}) {
  const image = useCaptureImage(projectId, capture.name);
  const url = image.data;
  return (
    <button
      type="button"
      title={localTime(capture.at)}
      disabled={url === undefined}
      className="aspect-video overflow-hidden rounded border border-neutral-800 bg-neutral-950"
      onClick={() => url !== undefined && onOpen(url)}
    >
      {url !== undefined && <img src={url} alt={capture.name} className="h-full w-full object-cover" />}
    </button>
  );
}

export function CapturesPanel({ project }: { project: Project }) {
  const picture = useProjectPicture(project.id);
  const list = useCaptureList(project.id);
  const captures = list.data?.captures ?? [];
  const [open, setOpen] = useState<{ capture: Capture; url: string } | null>(null);
  return (
    <div className="flex flex-col gap-3 px-3 py-2 text-xs text-neutral-300">
      <section className="flex flex-col gap-1">
        <h3 className="font-semibold">The project&apos;s picture</h3>
        {picture.data !== undefined ? (
          <img src={picture.data} alt="The project's picture" className="w-full rounded" />
        ) : (
          <p className="text-neutral-500">
            None yet. It is taken when the agent has checked the app, or choose a capture.
          </p>
        )}
      </section>
      <section className="flex flex-col gap-1">
        <h3 className="font-semibold">
          {captures.length > 0 ? `Captures (${captures.length})` : "Captures"}
        </h3>
        {list.error && <p className="text-rose-400">{list.error.message}</p>}
        {captures.length === 0 ? (
          <p className="text-neutral-500">
            Press Capture above the preview to take a picture of what you see there.
          </p>
        ) : (
          <div className="grid grid-cols-2 gap-2">
            {captures.map((capture) => (
              <CaptureThumbnail
                key={capture.name}
                projectId={project.id}
                capture={capture}
                onOpen={(url) => setOpen({ capture, url })}
              />
            ))}
          </div>
        )}
      </section>
      <ShareIt project={project} />
      {open && (
        <CaptureViewer
          key={open.capture.name}
          project={project}
          capture={open.capture}
          url={open.url}
          onClose={() => setOpen(null)}
        />
      )}
    </div>
  );
}
