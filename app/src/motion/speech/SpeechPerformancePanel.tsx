// Turning a mouth-cue file into morph keys of the selected character, checked first and added as one
// undo step.
import { useRef, useState } from "react";
import type { ChangeEvent } from "react";
import type { MotionDocument } from "../document";
import { ErrorLine } from "../ErrorLine";
import { FieldRow } from "../FieldRow";
import { inputFingerprint, keptCheckCounts, type KeptCheck } from "../keptCheck";
import { buttonClass, fieldClass, noteClass, sectionClass } from "../editor/styles";
import { bakePerformance, type BakeSummary } from "./bake";
import { parseMouthCues, shapeLabel, type MouthCue, type MouthShape } from "./mouthCues";
import { messageOf } from "../../ui/errorMessage";

export interface SpeechPerformancePanelProps {
  document: MotionDocument;
  target: string;
  name: string;
  morphs: readonly string[];
  frame: number;
  locked: boolean;
  onApply: (document: MotionDocument) => void;
}

interface ShapeControl {
  control: string;
  amount: string;
}

const maxFileBytes = 1000000;

/** The distinct shapes other than rest, sorted. */
function spokenShapes(cues: readonly MouthCue[]): MouthShape[] {
  return [...new Set(cues.map((cue) => cue.value).filter((shape) => shape !== "X"))].sort();
}

/** Each used shape mapped to its "viseme_<letter>" control at full amount. */
function automaticMapping(cues: readonly MouthCue[]): Map<MouthShape, ShapeControl> {
  return new Map(cues.map((cue) => [cue.value, { control: `viseme_${cue.value}`, amount: "1" }]));
}

const asNumber = (text: string) => (text.trim() === "" ? NaN : Number(text));

export function SpeechPerformancePanel(props: SpeechPerformancePanelProps) {
  const { document, target, name, morphs, frame, locked, onApply } = props;
  const [cues, setCues] = useState<MouthCue[] | null>(null);
  const [reading, setReading] = useState(false);
  const [mapping, setMapping] = useState<ReadonlyMap<MouthShape, ShapeControl>>(new Map());
  const [start, setStart] = useState(String(frame));
  const [blend, setBlend] = useState("2");
  const [replace, setReplace] = useState(false);
  const [kept, setKept] = useState<KeptCheck<{ document: MotionDocument; summary: BakeSummary }> | null>(
    null,
  );
  const [error, setError] = useState<string | null>(null);
  const choice = useRef(0);

  const spoken = cues ? spokenShapes(cues) : [];
  const fingerprint = inputFingerprint([target, cues, [...mapping], start, blend, replace, morphs]);
  const counts = keptCheckCounts(kept, document, fingerprint);
  const disabled = locked || reading;

  const readFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (!file) return;
    const mine = ++choice.current;
    setCues(null);
    setKept(null);
    setError(null);
    if (file.size > maxFileBytes) {
      setError("Choose a mouth-cue JSON file smaller than 1 MB.");
      return;
    }
    setReading(true);
    try {
      const parsed = parseMouthCues(JSON.parse(await file.text()));
      if (mine !== choice.current) return;
      setCues(parsed);
      setMapping(automaticMapping(parsed));
      setStart(String(frame));
    } catch (failure) {
      if (mine === choice.current) setError(messageOf(failure));
    } finally {
      if (mine === choice.current) setReading(false);
    }
  };

  const setShape = (shape: MouthShape, change: Partial<ShapeControl>) => {
    const current = mapping.get(shape) ?? { control: "", amount: "1" };
    setMapping(new Map(mapping).set(shape, { ...current, ...change }));
  };

  const check = () => {
    setError(null);
    setKept(null);
    if (!cues) {
      setError("Choose a timed mouth-cue file first.");
      return;
    }
    const sent: Record<string, Record<string, number>> = {};
    for (const shape of spoken) {
      const chosen = mapping.get(shape);
      if (!chosen || !morphs.includes(chosen.control) || chosen.amount.trim() === "") {
        setError(`Choose the character’s actual mouth control for ${shapeLabel(shape)}.`);
        return;
      }
      sent[shape] = Object.fromEntries([[chosen.control, Number(chosen.amount)]]);
    }
    const fps = document.fps.numerator / document.fps.denominator;
    const startFrame = asNumber(start);
    const request = {
      target,
      cues,
      mapping: sent,
      collision: replace ? "replace" : "reject",
      startFrame,
      endFrame: startFrame + Math.ceil(cues[cues.length - 1].end * fps) + 1,
      transitionFrames: asNumber(blend),
    };
    try {
      setKept({ document, fingerprint, result: bakePerformance(document, request) });
    } catch (failure) {
      setError(messageOf(failure));
    }
  };

  const add = () => {
    if (locked || !counts) return;
    onApply(kept.result.document);
    setKept(null);
  };

  const lastEnd = cues ? cues[cues.length - 1].end : 0;
  const summary = counts ? kept.result.summary : null;

  return (
    <details className={sectionClass}>
      <summary className="cursor-pointer font-semibold">Speech performance</summary>
      <p className={noteClass}>
        {`Map timed mouth shapes to ${name}’s controls. The result becomes ordinary keyframes you and the agent can edit. This imports Rhubarb mouth-cue JSON; it does not analyze audio or create missing facial anatomy.`}
      </p>
      {/* A second choice stays possible while one is read; the newest choice wins. */}
      <label className="flex items-center gap-2">
        <span>Mouth-cue file</span>
        <input
          type="file"
          aria-label="Mouth-cue file"
          accept=".json,application/json"
          disabled={locked}
          onChange={(event) => void readFile(event)}
        />
      </label>
      <fieldset className="flex flex-col gap-1" disabled={disabled}>
        {reading && <p role="status">Reading mouth cues…</p>}
        {cues && (
          <>
            <p>{`${cues.length} cues · ${lastEnd.toFixed(2)} seconds · ${spoken.length} spoken shapes`}</p>
            {spoken.map((shape) => (
              <div key={shape} className="flex flex-wrap items-center gap-2">
                <span className="min-w-44">{shapeLabel(shape)}</span>
                <select
                  aria-label={`${shape} mouth control`}
                  className={fieldClass}
                  value={mapping.get(shape)?.control ?? ""}
                  onChange={(event) => setShape(shape, { control: event.target.value })}
                >
                  <option value="">Choose a facial control</option>
                  {morphs.map((morph) => (
                    <option key={morph} value={morph}>
                      {morph}
                    </option>
                  ))}
                </select>
                <label className="flex items-center gap-1">
                  <span>Amount</span>
                  <input
                    type="number"
                    aria-label={`${shape} mouth amount`}
                    className={`${fieldClass} w-16`}
                    min={0}
                    max={1}
                    step={0.05}
                    value={mapping.get(shape)?.amount ?? "1"}
                    onChange={(event) => setShape(shape, { amount: event.target.value })}
                  />
                </label>
              </div>
            ))}
          </>
        )}
        <FieldRow label="Start frame" name="Speech start frame" min={0} value={start} onChange={setStart} />
        <FieldRow
          label="Blend before next sound (frames)"
          name="Speech transition frames"
          min={0}
          max={12}
          value={blend}
          onChange={setBlend}
        />
        <label className="flex items-center gap-1">
          <input type="checkbox" checked={replace} onChange={(event) => setReplace(event.target.checked)} />
          Replace entire mapped mouth channels, including manual keys
        </label>
        <p className={noteClass}>
          Existing mapped channels are protected by default. Unmapped expressions, eye and body animation
          remain unchanged. Rest cues use zero weights.
        </p>
        <div className="flex items-center gap-2">
          <button type="button" className={buttonClass} onClick={check}>
            Check speech keys
          </button>
          <button type="button" className={buttonClass} disabled={!counts} onClick={add}>
            Add speech keys
          </button>
        </div>
      </fieldset>
      {summary && (
        <p role="status">
          {`${summary.channels} channels · ${summary.keys} keys${
            summary.replacedChannels > 0 ? ` · replaces ${summary.replacedChannels} channels` : ""
          }. Undo restores this edit.`}
        </p>
      )}
      <ErrorLine error={error} />
    </details>
  );
}
