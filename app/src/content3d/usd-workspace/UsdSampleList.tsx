// The time samples of one property, a page at a time: choosing one copies it into the row.
import type { UsdEdit } from "../../agent";
import { valueText } from "./propertyValue";
import { useSamples } from "./sceneReads";
import { button } from "./styles";

export interface UsdSampleListProps {
  projectId: string;
  path: string;
  revision: string;
  prim: string;
  property: string;
  disabled: boolean;
  onChoose: (time: number, value: unknown) => void;
  onQueue: (edit: UsdEdit) => void;
}

export function UsdSampleList({
  projectId,
  path,
  revision,
  prim,
  property,
  disabled,
  onChoose,
  onQueue,
}: UsdSampleListProps) {
  const samples = useSamples(projectId, path, revision, prim, property);
  if (samples.reading) return <p className="text-neutral-500">Reading samples…</p>;
  return (
    <div className="space-y-1 pl-2">
      {samples.error && (
        <p role="alert" className="text-rose-400">
          {samples.error.message}
        </p>
      )}
      <ul className="space-y-0.5">
        {samples.items.map((sample) => (
          <li key={sample.time} className="flex gap-1">
            <button type="button" className={button} onClick={() => onChoose(sample.time, sample.value)}>
              {`Time ${sample.time}: ${valueText(sample.value)}`}
            </button>
            <button
              type="button"
              className={button}
              disabled={disabled}
              onClick={() => onQueue({ op: "remove_sample", prim, property, time: sample.time })}
            >
              Remove sample
            </button>
          </li>
        ))}
      </ul>
      {samples.hasMore && (
        <button type="button" className={button} disabled={samples.readingMore} onClick={samples.readMore}>
          More samples
        </button>
      )}
    </div>
  );
}
