// The model audition on screen: the canvas, a status or failure line, and the controls the decoded
// model offers (fit, focus, clips, morphs, restore). Nothing here changes the model.
import { useEffect, useMemo, useRef, useState } from "react";
import type { ModelFile } from "../loadProjectModelFiles";
import { modelDecodeErrorText } from "../modelDecodeErrorText";
import { prepareAuditionRoom } from "./auditionRoom";
import { auditionSession, type Audition, type LiveState } from "./auditionSession";

export interface ModelAuditionProps {
  loadFiles: (signal: AbortSignal) => Promise<ModelFile[]>;
  onRetry: () => void;
  aspectRatio?: number;
  selectedPrim?: string | null;
  onSelectPrim?: (path: string | null) => void;
}

const orbitHelp =
  " Drag or Shift and arrow keys to orbit; arrow keys pan. Scroll to zoom, or use Fit model to bring the whole model into view.";

const seconds = (value: number) => value.toFixed(2);

export function ModelAuditionSession({
  loadFiles,
  onRetry,
  aspectRatio = 4 / 5,
  selectedPrim = null,
  onSelectPrim,
}: ModelAuditionProps) {
  const host = useRef<HTMLDivElement>(null);
  const [audition, setAudition] = useState<Audition | null>(null);
  const [live, setLive] = useState<LiveState | null>(null);
  const [status, setStatus] = useState("Loading model and animation…");
  const [failure, setFailure] = useState<string | null>(null);
  const [chosenClip, setChosenClip] = useState(0);
  const [morphFilter, setMorphFilter] = useState("");
  const picking = onSelectPrim !== undefined;
  const selectRef = useRef(onSelectPrim);
  useEffect(() => {
    selectRef.current = onSelectPrim;
  }, [onSelectPrim]);

  useEffect(() => {
    const box = host.current;
    if (!box) return;
    const canvas = document.createElement("canvas");
    canvas.tabIndex = 0;
    canvas.setAttribute("role", "img");
    canvas.setAttribute(
      "aria-label",
      (picking
        ? "Model preview. Click an object to select it, or use the Objects list. "
        : "Model preview. ") + orbitHelp,
    );
    canvas.className = "block h-full w-full";
    box.appendChild(canvas);
    const controller = new AbortController();
    let made: Audition | null = null;
    const fail = (error: unknown) => {
      if (controller.signal.aborted) return;
      setFailure(modelDecodeErrorText(error));
    };
    setAudition(null);
    setLive(null);
    setFailure(null);
    setStatus("Loading model and animation…");
    void prepareAuditionRoom(controller.signal);
    loadFiles(controller.signal)
      .then((files) =>
        auditionSession(
          canvas,
          files,
          controller.signal,
          setLive,
          fail,
          setStatus,
          picking ? (path) => selectRef.current?.(path) : null,
        ),
      )
      .then((session) => {
        if (controller.signal.aborted) session.dispose();
        else {
          made = session;
          setAudition(session);
        }
      }, fail);
    return () => {
      controller.abort();
      made?.dispose();
      canvas.remove();
    };
  }, [loadFiles, aspectRatio, picking]);

  useEffect(() => {
    audition?.selectPrim(selectedPrim);
  }, [audition, selectedPrim]);

  const visibleMorphs = useMemo(() => {
    const wanted = morphFilter.trim().toLowerCase();
    return (audition?.morphs ?? [])
      .map((morph, index) => ({ ...morph, index }))
      .filter((m) => `${m.mesh} ${m.name}`.toLowerCase().includes(wanted));
  }, [audition, morphFilter]);

  return (
    <div className="flex flex-col gap-2 text-xs text-neutral-300">
      <div
        ref={host}
        className="relative w-full overflow-hidden rounded bg-neutral-900"
        style={{ aspectRatio }}
      />
      {failure !== null ? (
        <div role="alert" className="flex items-center gap-2">
          <span>{`This model could not be previewed: ${failure}`}</span>
          <button type="button" onClick={onRetry} className="rounded border border-neutral-700 px-1.5 py-0.5">
            Retry preview
          </button>
        </div>
      ) : !audition ? (
        <p role="status">{status}</p>
      ) : (
        <AuditionControls
          audition={audition}
          live={live}
          picking={picking}
          selectedPrim={selectedPrim}
          chosenClip={chosenClip}
          setChosenClip={setChosenClip}
          morphFilter={morphFilter}
          setMorphFilter={setMorphFilter}
          visibleMorphs={visibleMorphs}
        />
      )}
    </div>
  );
}

function AuditionControls({
  audition,
  live,
  picking,
  selectedPrim,
  chosenClip,
  setChosenClip,
  morphFilter,
  setMorphFilter,
  visibleMorphs,
}: {
  audition: Audition;
  live: LiveState | null;
  picking: boolean;
  selectedPrim: string | null;
  chosenClip: number;
  setChosenClip: (index: number) => void;
  morphFilter: string;
  setMorphFilter: (text: string) => void;
  visibleMorphs: { name: string; mesh: string; index: number }[];
}) {
  const { clips, morphs } = audition;
  const hasSelection = live?.hasSelection ?? false;
  const current = live?.clip === chosenClip;
  const clipDuration = clips[chosenClip]?.duration ?? 0;
  const time = current ? (live?.time ?? 0) : 0;
  const button = "rounded border border-neutral-700 px-1.5 py-0.5 disabled:opacity-50";
  return (
    <>
      <p>{`${audition.triangles.toLocaleString("en-US")} triangles`}</p>
      <p className="text-neutral-500">
        {picking ? "Click to select · Drag to orbit · Scroll to zoom" : "Drag to orbit · Scroll to zoom"}
      </p>
      <div className="flex gap-2">
        {selectedPrim !== null && (
          <button
            type="button"
            className={button}
            disabled={!hasSelection}
            title={
              hasSelection
                ? "Bring the selected object into view."
                : "This object has no visible geometry to focus."
            }
            onClick={() => audition.frameSelection()}
          >
            Focus selection
          </button>
        )}
        <button
          type="button"
          className={button}
          title="Fit the whole model in view without changing its pose."
          onClick={() => audition.frame(true)}
        >
          Fit model
        </button>
      </div>
      {clips.length > 0 && (
        <section aria-label="Animation clips" className="flex flex-col gap-1">
          <h4>Animation clips</h4>
          <select
            aria-label="Animation clip"
            value={chosenClip}
            onChange={(event) => {
              setChosenClip(Number(event.target.value));
              audition.reset();
            }}
            className="rounded bg-neutral-800 px-1"
          >
            {clips.map((clip, index) => (
              <option key={index} value={index}>{`${clip.name} · ${seconds(clip.duration)} s`}</option>
            ))}
          </select>
          <div className="flex items-center gap-2">
            <button
              type="button"
              className={button}
              onClick={() => (live?.playing && current ? audition.pause() : audition.play(chosenClip))}
            >
              {live?.playing && current ? "Pause clip" : "Play clip"}
            </button>
            <span>{`${seconds(time)} / ${seconds(clipDuration)} s`}</span>
          </div>
          <input
            type="range"
            aria-label="Clip time"
            min={0}
            max={clipDuration || 1}
            step={0.001}
            value={time}
            onChange={(event) => {
              if (!current) {
                audition.play(chosenClip);
                audition.pause();
              }
              audition.seek(Number(event.target.value));
            }}
          />
        </section>
      )}
      {morphs.length > 0 && (
        <section aria-label={`Morph controls (${morphs.length})`} className="flex flex-col gap-1">
          <h4>{`Morph controls (${morphs.length})`}</h4>
          <p className="text-neutral-500">
            Test expressions and deformations. Moving a control pauses the clip.
          </p>
          {audition.morphsTruncated && <p>Showing the first 256 morph controls.</p>}
          <input
            type="search"
            placeholder="Find a control"
            aria-label="Find a control"
            value={morphFilter}
            onChange={(event) => setMorphFilter(event.target.value)}
            className="rounded bg-neutral-800 px-1"
          />
          {visibleMorphs.length === 0 && <p>No matching morph controls.</p>}
          <ul className="max-h-48 overflow-auto">
            {visibleMorphs.map((morph) => {
              const weight = live?.weights[morph.index] ?? 0;
              return (
                <li key={morph.index} className="flex items-center gap-2">
                  <span>{morph.name}</span>
                  <span className="text-neutral-500">{morph.mesh}</span>
                  <span>{weight.toFixed(2)}</span>
                  <input
                    type="range"
                    aria-label={`${morph.name} (${morph.mesh})`}
                    min={0}
                    max={1}
                    step={0.01}
                    value={weight}
                    onChange={(event) => audition.morph(morph.index, Number(event.target.value))}
                  />
                </li>
              );
            })}
          </ul>
        </section>
      )}
      {(clips.length > 0 || morphs.length > 0) && live?.poseChanged && (
        <button
          type="button"
          className={button}
          title="Stop animation and restore the model’s original pose and expressions. Your camera view stays the same."
          onClick={() => audition.reset()}
        >
          Restore pose
        </button>
      )}
      <p className="text-neutral-500">
        Preview only. These controls do not change the model or save animation to your take.
      </p>
    </>
  );
}
