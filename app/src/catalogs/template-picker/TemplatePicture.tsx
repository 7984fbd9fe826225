// A card's picture from the maker's site, or a placeholder when there is none or it failed to load.
import { webApi } from "../../hosted/webApi";
import { PictureOrPlaceholder } from "../../ui/PictureOrPlaceholder";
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
  const picture = template.picture;
  const frame = `aspect-video w-full overflow-hidden rounded-md bg-neutral-800 ${className}`;
  const address = picture ? pictureAddress(picture.src) : null;
  return (
    <div className={frame}>
      <PictureOrPlaceholder
        src={address ?? undefined}
        alt={picture?.alt}
        loading="lazy"
        className="h-full w-full object-cover"
        placeholderClass="h-full w-full"
      />
    </div>
  );
}
