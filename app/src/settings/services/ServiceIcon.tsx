// A service's icon in a 20-pixel square: its image, or the first letter of its name on grey.

/** Images come from the maker's web API; only https and inline images are drawn. */
const drawable = (src: string | undefined): src is string =>
  src !== undefined && (src.startsWith("https://") || src.startsWith("data:image/"));

export function ServiceIcon({ src, name }: { src?: string; name: string }) {
  if (drawable(src)) {
    return <img src={src} alt="" width={20} height={20} className="size-5 shrink-0 rounded object-contain" />;
  }
  const letter = Array.from(name.trim())[0]?.toUpperCase() ?? "";
  return (
    <span
      aria-hidden
      className="inline-flex size-5 shrink-0 items-center justify-center rounded bg-neutral-700 text-[11px] text-neutral-200"
    >
      {letter}
    </span>
  );
}
