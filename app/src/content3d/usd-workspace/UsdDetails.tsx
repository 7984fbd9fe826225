// The selected prim's details: its placement and properties, its variant sets, or the scene's
// layers, each read 32 at a time.
import type { UsdEdit } from "../../agent";
import { isPlacementProperty } from "./placement";
import { primParent } from "./primTree";
import type { DetailView, LayerItem, PagedView, PropertyItem, VariantSetItem } from "./sceneReads";
import { button, field } from "./styles";
import { UsdPropertyRow } from "./UsdPropertyRow";
import { UsdTransformEditor } from "./UsdTransformEditor";
import { shownVariant } from "./variantChoice";

const views: { view: DetailView; label: string; more: string; wants: string }[] = [
  { view: "properties", label: "Object", more: "properties", wants: "position, rotation and scale" },
  { view: "variants", label: "Variations", more: "variations", wants: "available variations" },
  { view: "layers", label: "Layers", more: "layers", wants: "" },
];

export interface UsdDetailsProps {
  projectId: string;
  path: string;
  revision: string;
  prim: string | null;
  view: DetailView;
  details: PagedView<unknown>;
  edits: readonly UsdEdit[];
  writing: boolean;
  onView: (view: DetailView) => void;
  onSelect: (prim: string | null) => void;
  onSaveAsAsset: (prim: string) => void;
  onQueue: (edit: UsdEdit) => void;
}

export function UsdDetails(props: UsdDetailsProps) {
  const { prim, view, details, writing, onView, onSelect } = props;
  const current = views.find((v) => v.view === view) ?? views[0];
  const parent = prim === null ? null : primParent(prim);
  return (
    <section aria-label="Object details" className="space-y-2">
      <div className="flex gap-1">
        {views.map(({ view: each, label }) => (
          <button
            key={each}
            type="button"
            aria-pressed={each === view}
            onClick={() => onView(each)}
            className={`${button} aria-pressed:bg-neutral-800`}
          >
            {label}
          </button>
        ))}
      </div>
      {view !== "layers" &&
        (prim === null ? (
          <p className="text-neutral-500">{`Choose an object above to see its ${current.wants}.`}</p>
        ) : (
          <div className="flex flex-wrap items-center gap-1">
            <code className="break-all text-neutral-300">{prim}</code>
            {parent !== null && (
              <button type="button" className={button} onClick={() => onSelect(parent)}>
                Select parent
              </button>
            )}
            <button
              type="button"
              className={button}
              disabled={writing || props.edits.length > 0}
              onClick={() => props.onSaveAsAsset(prim)}
            >
              Save as asset…
            </button>
            <button type="button" className={button} onClick={() => onSelect(null)}>
              Deselect
            </button>
          </div>
        ))}
      {details.reading ? (
        <p className="text-neutral-500">Reading object details…</p>
      ) : (
        <DetailItems {...props} />
      )}
      {details.hasMore && (
        <button type="button" className={button} disabled={details.readingMore} onClick={details.readMore}>
          {`More ${current.more}`}
        </button>
      )}
    </section>
  );
}

function DetailItems(props: UsdDetailsProps) {
  const { view, prim, details } = props;
  if (view === "layers") return <LayerList layers={details.items as LayerItem[]} />;
  if (prim === null) return null;
  if (view === "variants")
    return <VariantSets {...props} prim={prim} sets={details.items as VariantSetItem[]} />;
  return <PropertyList {...props} prim={prim} properties={details.items as PropertyItem[]} />;
}

function PropertyList({
  properties,
  prim,
  ...props
}: UsdDetailsProps & { prim: string; properties: PropertyItem[] }) {
  const placement = properties.filter((p) => isPlacementProperty(p.name));
  return (
    <>
      <UsdTransformEditor
        key={`${props.revision}\n${prim}\n${JSON.stringify(placement)}`}
        prim={prim}
        properties={placement}
        disabled={props.writing}
        onQueue={props.onQueue}
      />
      <p className="text-neutral-400">Advanced properties</p>
      {properties.length === 0 ? (
        <p className="text-neutral-500">No authored properties on this object.</p>
      ) : (
        <ul>
          {properties.map((property) => (
            <UsdPropertyRow
              key={`${props.revision}\n${prim}\n${property.name}`}
              {...props}
              prim={prim}
              property={property}
              disabled={props.writing}
            />
          ))}
        </ul>
      )}
    </>
  );
}

function VariantSets({
  sets,
  prim,
  edits,
  writing,
  onQueue,
}: UsdDetailsProps & { prim: string; sets: VariantSetItem[] }) {
  return (
    <>
      <p className="text-neutral-500">
        Choose between alternatives the model author included, such as materials or shapes. Save changes to
        update the preview.
      </p>
      {sets.length === 0 ? (
        <p className="text-neutral-500">No alternative versions for this object.</p>
      ) : (
        sets.map((set) => (
          <label key={set.name} className="flex items-center gap-1">
            {set.name}
            <select
              className={field}
              disabled={writing}
              value={shownVariant(edits, prim, set.name, set.selection)}
              onChange={(event) =>
                onQueue({ op: "variant", prim, set: set.name, selection: event.target.value })
              }
            >
              <option value="">None</option>
              {(Array.isArray(set.choices) ? set.choices : []).map((choice) => (
                <option key={choice} value={choice}>
                  {choice}
                </option>
              ))}
            </select>
          </label>
        ))
      )}
    </>
  );
}

function LayerList({ layers }: { layers: LayerItem[] }) {
  return (
    <>
      <p className="text-neutral-500">
        USD combines these files into one scene. Your edits are saved in a separate layer over the original.
      </p>
      {layers.length === 0 ? (
        <p className="text-neutral-500">No additional layers.</p>
      ) : (
        <ol className="list-decimal pl-5">
          {layers.map((layer) => (
            <li key={layer.path}>
              {layer.path}{" "}
              <span className="text-neutral-500">
                {`${Array.isArray(layer.sublayers) ? layer.sublayers.length : 0} referenced layers`}
              </span>
            </li>
          ))}
        </ol>
      )}
    </>
  );
}
