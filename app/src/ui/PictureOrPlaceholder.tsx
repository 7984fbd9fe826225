// A picture from outside, or the "Preview unavailable" tile when there is none or it fails to load.
import { ImageOff } from "lucide-react";
import { useState, type ImgHTMLAttributes } from "react";

export function PreviewUnavailable({ className = "" }: { className?: string }) {
  return (
    <div className={`flex flex-col items-center justify-center gap-1 text-xs text-neutral-500 ${className}`}>
      <ImageOff size={20} aria-hidden />
      Preview unavailable
    </div>
  );
}

/** `placeholderClass` sizes the tile where the picture would have been. */
export function PictureOrPlaceholder({
  src,
  placeholderClass = "",
  ...image
}: ImgHTMLAttributes<HTMLImageElement> & { src: string | undefined; placeholderClass?: string }) {
  // Remembered per address, so a new address is tried again.
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  if (!src || failedSrc === src) return <PreviewUnavailable className={placeholderClass} />;
  return <img {...image} src={src} onError={() => setFailedSrc(src)} />;
}
