// The project's live preview and its Design and Animate modes. Not available yet: starting it
// says so, and the pane shows nothing to run.

export const previewUnavailableMessage = "The preview is not available yet.";

export type PreviewTarget = "split" | "preview";

export function PreviewPane(_props: { projectId: string }) {
  return (
    <div className="grid h-full place-items-center bg-neutral-950 text-sm text-neutral-500">
      {previewUnavailableMessage}
    </div>
  );
}
