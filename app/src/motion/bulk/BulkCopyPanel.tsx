// Copying the selected object's animation to many others, previewed first and applied as one undo step.
import { useMemo, useState } from "react";
import type { MotionDocument, MotionProperty } from "../document";
import { ErrorLine } from "../ErrorLine";
import { FieldRow } from "../FieldRow";
import { inputFingerprint, keptCheckCounts, type KeptCheck } from "../keptCheck";
import { isBoneProperty, isMorphProperty, propertyLabel } from "../properties";
import { buttonClass, fieldClass, noteClass, sectionClass } from "../editor/styles";
import { applyBulkCopy, bulkCopySummary, type BulkCopySummary } from "./bulkCopy";
import {
  chosenDestinations,
  destinationCandidates,
  maxShownMatches,
  searchCandidates,
  sourceObject,
  type ReportedObject,
} from "./destinations";
import { messageOf } from "../../ui/errorMessage";

export interface BulkCopyPanelProps {
  document: MotionDocument;
  targets: readonly ReportedObject[];
  selected: string | undefined;
  locked: boolean;
  onApply: (document: MotionDocument) => void;
}

interface NumberFields {
  frameOffset: string;
  frameJitter: string;
  x: string;
  y: string;
  z: string;
  staggerFrames: string;
  positionJitter: string;
}

const startFields: NumberFields = {
  frameOffset: "0",
  frameJitter: "0",
  x: "0",
  y: "0",
  z: "0",
  staggerFrames: "0",
  positionJitter: "0",
};

interface Preview {
  request: Record<string, unknown>;
  summary: BulkCopySummary;
}

const checkedByDefault = (property: MotionProperty) =>
  !isMorphProperty(property) && !isBoneProperty(property);

function previewText(summary: BulkCopySummary): string {
  const objects = summary.targets === 1 ? "object" : "objects";
  return (
    `${summary.copiedKeys} keys across ${summary.copiedTracks} channels will be copied to ${summary.targets} ` +
    `${objects}; ${summary.replacedTracks} existing channels will be replaced. ` +
    `Frames ${summary.firstFrame}–${summary.lastFrame}. Apply creates one undo step. ` +
    "Changes are saved before your next agent request, or when you choose Save."
  );
}

export function BulkCopyPanel({ document, targets, selected, locked, onApply }: BulkCopyPanelProps) {
  const [chosen, setChosen] = useState<string[]>([]);
  const [search, setSearch] = useState("");
  const [channelChoice, setChannelChoice] = useState<ReadonlyMap<string, boolean>>(new Map());
  const [fields, setFields] = useState(startFields);
  const [seed, setSeed] = useState("1");
  const [replace, setReplace] = useState(false);
  const [kept, setKept] = useState<KeptCheck<Preview> | null>(null);
  const [error, setError] = useState<string | null>(null);

  // The preview answers with every scene object each second: the lists are worked out once per answer.
  const source = useMemo(() => sourceObject(targets, selected), [targets, selected]);
  const candidates = useMemo(() => destinationCandidates(targets, selected), [targets, selected]);
  const destinations = useMemo(() => chosenDestinations(chosen, candidates), [chosen, candidates]);
  const isChosen = useMemo(() => new Set(destinations), [destinations]);
  const matches = useMemo(() => searchCandidates(candidates, search), [candidates, search]);
  const shown = matches.slice(0, maxShownMatches);
  const sourceTracks = source ? document.tracks.filter((track) => track.target === source.target) : [];
  const isChecked = (property: MotionProperty) => channelChoice.get(property) ?? checkedByDefault(property);
  const channels = sourceTracks.map((track) => track.property).filter(isChecked);
  const copiesPosition = channels.includes("position");

  const fingerprint = inputFingerprint([selected, destinations, channels, fields, seed, replace]);
  const counts = keptCheckCounts(kept, document, fingerprint);

  const setField = (name: keyof NumberFields) => (text: string) => setFields({ ...fields, [name]: text });

  const preview = () => {
    setError(null);
    setKept(null);
    if (!source) {
      setError("Select one bound source object in the scene.");
      return;
    }
    const required: (keyof NumberFields)[] = ["staggerFrames", "frameOffset", "frameJitter"];
    if (copiesPosition) required.push("positionJitter", "x", "y", "z");
    if (required.some((name) => fields[name].trim() === "")) {
      setError("Complete the timing and position fields, using 0 for none.");
      return;
    }
    const jitter = Number(fields.positionJitter);
    const request: Record<string, unknown> = {
      sourceTarget: source.target,
      targets: destinations,
      collision: replace ? "replace" : "reject",
      properties: channels,
      frameOffset: Number(fields.frameOffset),
      staggerFrames: Number(fields.staggerFrames),
      ...(copiesPosition && { positionOffset: [Number(fields.x), Number(fields.y), Number(fields.z)] }),
      random: {
        seed,
        frameJitter: Number(fields.frameJitter),
        ...(copiesPosition && { positionJitter: [jitter, jitter, jitter] }),
      },
    };
    try {
      setKept({ document, fingerprint, result: { request, summary: bulkCopySummary(document, request) } });
    } catch (failure) {
      setError(messageOf(failure));
    }
  };

  const apply = () => {
    if (locked || !counts) return;
    try {
      const result = applyBulkCopy(document, kept.result.request);
      onApply(result.document);
      setKept(null);
      setError(null);
    } catch (failure) {
      setError(messageOf(failure));
    }
  };

  const numberField = (label: string, name: keyof NumberFields, disabled = false) => (
    <FieldRow label={label} value={fields[name]} disabled={locked || disabled} onChange={setField(name)} />
  );

  const applyCount = counts ? kept.result.summary.targets : destinations.length;

  return (
    <details className={sectionClass}>
      <summary className="cursor-pointer font-semibold">Copy animation to objects</summary>
      <p className={noteClass}>
        Copy the selected object’s channels, with staggered starts and repeatable variation. Position keys use
        the source coordinates; they do not preserve each destination’s current position.
      </p>
      <p>
        {source
          ? `Source: ${source.name} · ${sourceTracks.length} channels`
          : "Select a bound object in the scene"}
      </p>
      <div className="flex flex-wrap gap-3">
        <fieldset className="flex min-w-48 flex-1 flex-col gap-1" disabled={locked}>
          <legend>Destination objects</legend>
          <input
            type="search"
            aria-label="Find destination objects"
            placeholder="Search by name or object ID"
            className={fieldClass}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <ul className="flex max-h-48 flex-col overflow-auto">
            {shown.map(({ target, name }) => (
              <li key={target}>
                <label title={`${name} · ${target}`} className="flex items-center gap-1">
                  <input
                    type="checkbox"
                    checked={isChosen.has(target)}
                    onChange={(event) =>
                      setChosen(
                        event.target.checked
                          ? [...destinations, target]
                          : destinations.filter((item) => item !== target),
                      )
                    }
                  />
                  {name}
                </label>
              </li>
            ))}
          </ul>
          {matches.length === 0 && (
            <p className={noteClass}>
              {candidates.length > 0
                ? "No objects match this search."
                : "Bind another scene object to use it as a destination."}
            </p>
          )}
          {matches.length > maxShownMatches && (
            <p className={noteClass}>
              {`Showing ${shown.length} of ${matches.length} matches. Narrow the search to select more objects.`}
            </p>
          )}
          <div className="flex items-center gap-2">
            <button
              type="button"
              className={buttonClass}
              onClick={() =>
                setChosen([
                  ...destinations,
                  ...shown.map((item) => item.target).filter((target) => !isChosen.has(target)),
                ])
              }
            >
              Select shown
            </button>
            <button type="button" className={buttonClass} onClick={() => setChosen([])}>
              Clear selection
            </button>
            <span>{`${destinations.length} selected`}</span>
          </div>
          <p className={noteClass}>
            Only objects with a unique animation binding are listed. Selection order determines the stagger.
          </p>
        </fieldset>
        <fieldset className="flex min-w-48 flex-1 flex-col gap-1" disabled={locked}>
          <legend>Channels to copy</legend>
          {sourceTracks.length === 0 ? (
            <p className={noteClass}>Set a keyframe on the source first.</p>
          ) : (
            sourceTracks.map(({ property }) => (
              <label key={property} className="flex items-center gap-1">
                <input
                  type="checkbox"
                  checked={isChecked(property)}
                  onChange={(event) =>
                    setChannelChoice(new Map(channelChoice).set(property, event.target.checked))
                  }
                />
                {propertyLabel(property)}
              </label>
            ))
          )}
          {numberField("Start offset (frames)", "frameOffset")}
          {numberField("Start variation (± frames)", "frameJitter")}
          <div className="flex items-center justify-between gap-2">
            <span>Position offset (units)</span>
            <span className="flex gap-1">
              {(["x", "y", "z"] as const).map((axis) => (
                <input
                  key={axis}
                  type="number"
                  aria-label={`Bulk position offset ${axis.toUpperCase()}`}
                  className={`${fieldClass} w-14`}
                  value={fields[axis]}
                  disabled={locked || !copiesPosition}
                  onChange={(event) => setField(axis)(event.target.value)}
                />
              ))}
            </span>
          </div>
          {numberField("Stagger per object (frames)", "staggerFrames")}
          {numberField("Position variation (± units)", "positionJitter", !copiesPosition)}
          <FieldRow
            label="Random seed"
            type="text"
            width="w-28"
            maxLength={128}
            value={seed}
            onChange={setSeed}
          />
          <label className="flex items-center gap-1">
            <input type="checkbox" checked={replace} onChange={(event) => setReplace(event.target.checked)} />
            Replace existing destination channels that match the source.
          </label>
        </fieldset>
      </div>
      <p className={noteClass}>
        Each object gets a fixed random start and position offset. The same seed reproduces both. Keys must
        fit within this take.
      </p>
      <div className="flex items-center gap-2">
        <button
          type="button"
          className={buttonClass}
          disabled={locked || !source || channels.length === 0 || destinations.length === 0}
          onClick={preview}
        >
          Preview changes
        </button>
        <button type="button" className={buttonClass} disabled={locked || !counts} onClick={apply}>
          {`Apply to ${applyCount} ${applyCount === 1 ? "object" : "objects"}`}
        </button>
      </div>
      {kept !== null && (
        <p role="status">
          {counts
            ? previewText(kept.result.summary)
            : "Settings or animation changed. Preview again before applying."}
        </p>
      )}
      <ErrorLine error={error} />
    </details>
  );
}
