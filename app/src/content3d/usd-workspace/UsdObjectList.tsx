// The scene's prims as a flat, indented list read 64 at a time.
import { primIndent, primName } from "./primTree";
import type { PagedView, PrimItem } from "./sceneReads";
import { button } from "./styles";

export interface UsdObjectListProps {
  prims: PagedView<PrimItem>;
  selected: string | null;
  onSelect: (prim: string) => void;
}

export function UsdObjectList({ prims, selected, onSelect }: UsdObjectListProps) {
  if (prims.reading) return <p className="text-neutral-500">Reading objects…</p>;
  if (prims.items.length === 0 && !prims.error)
    return <p className="text-neutral-500">This scene has no active objects.</p>;
  return (
    <section aria-label="Objects" className="max-h-64 overflow-y-auto">
      <ul>
        {prims.items.map((prim) => (
          <li key={prim.path} style={{ paddingLeft: primIndent(prim.path) }}>
            <button
              type="button"
              aria-pressed={prim.path === selected}
              onClick={() => onSelect(prim.path)}
              className="rounded px-1 text-left aria-pressed:bg-emerald-900"
            >
              {primName(prim.path)} <span className="text-neutral-500">{prim.type || "Object"}</span>
            </button>
          </li>
        ))}
      </ul>
      {prims.hasMore && (
        <button type="button" className={button} disabled={prims.readingMore} onClick={prims.readMore}>
          More objects
        </button>
      )}
    </section>
  );
}
