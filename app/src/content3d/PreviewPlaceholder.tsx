// An empty box of a preview's aspect ratio, saying that the preview is not available yet.

export function PreviewPlaceholder({ aspectRatio = 1, text }: { aspectRatio?: number; text: string }) {
  return (
    <div
      className="flex w-full items-center justify-center rounded border border-neutral-800 bg-neutral-900/50 p-3"
      style={{ aspectRatio }}
    >
      <p className="text-center text-xs text-neutral-500">{text}</p>
    </div>
  );
}
