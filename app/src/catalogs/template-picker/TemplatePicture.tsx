// A card's picture from the maker's site, or a placeholder when there is none or it failed to load.
import { ImageOff } from "lucide-react";
import { useState } from "react";
import { webApi } from "../../hosted/webApi";
import type { TemplateCard } from "./cards";

/** The picture's address on the maker's site, or null when no address can be made of it. */
function pictureAddress(src: string): string | null {
  try {
    return webApi.publicUrl(src);
  } catch {
    return null;
  }
}

export function TemplatePicture({
  template,
  className = "",
}: {
  template: TemplateCard;
  className?: string;
}) {
  // Mounted anew per template id, so a failure is remembered per template and per address.
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  const picture = template.picture;
  const frame = `aspect-video w-full overflow-hidden rounded-md bg-neutral-800 ${className}`;
  const address = picture ? pictureAddress(picture.src) : null;
  if (!picture || address === null || failedSrc === picture.src) {
    return (
      <div className={`${frame} flex flex-col items-center justify-center gap-1 text-xs text-neutral-500`}>
        <ImageOff size={20} aria-hidden />
        Preview unavailable
      </div>
    );
  }
  return (
    <div className={frame}>
      <img
        src={address}
        alt={picture.alt}
        loading="lazy"
        className="h-full w-full object-cover"
        onError={() => setFailedSrc(picture.src)}
      />
    </div>
  );
}
