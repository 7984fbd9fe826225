// Shows a blob as a picture, or plays it as sound or video, through an object URL that lives only
// as long as the element.
import { useEffect, useRef } from "react";

export function BlobMedia({
  blob,
  kind,
  alt,
  className,
}: {
  blob: Blob;
  kind: string;
  alt: string;
  className?: string;
}) {
  const element = useRef<HTMLImageElement | HTMLMediaElement | null>(null);
  const hold = (node: HTMLImageElement | HTMLMediaElement | null) => {
    element.current = node;
  };
  useEffect(() => {
    const target = element.current;
    if (!target) return;
    const url = URL.createObjectURL(blob);
    target.src = url;
    return () => {
      if (target instanceof HTMLMediaElement) {
        // Without emptying and reloading, the browser keeps the media (and its memory) alive.
        target.pause();
        target.removeAttribute("src");
        target.load();
      }
      URL.revokeObjectURL(url);
    };
  }, [blob, kind]);
  if (kind === "image") return <img ref={hold} alt={alt} className={className} />;
  if (kind === "audio") return <audio ref={hold} controls aria-label={alt} className={className} />;
  return <video ref={hold} controls aria-label={alt} className={className} />;
}
