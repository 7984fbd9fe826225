// One take's editor: the take's state, the preview as its viewport, and its tools in a fixed order.
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { KeyboardEvent } from "react";
import type { TakeSnapshot } from "../../agent/motion";
import type { MotionDocument, MotionProperty } from "../document";
import type { MotionEdit } from "../edits";
import { AudioPanel } from "./AudioPanel";
import { BulkCopyPanel } from "./BulkCopyPanel";
import { CameraShotsPanel } from "./CameraShotsPanel";
import { CurveView } from "./CurveView";
import { FilmExportPanel } from "./FilmExportPanel";
import { HeadsetAuthoringPanel } from "./HeadsetAuthoringPanel";
import { ObjectInspector } from "./ObjectInspector";
import { MotionTimeline } from "./MotionTimeline";
import { SpeechPerformancePanel } from "./SpeechPerformancePanel";
import { TakeHistory } from "./TakeHistory";
import { TransportBar } from "./TransportBar";
import type { MotionEditorProps } from "./MotionEditor";
import {
  controlCommand,
  filmShot,
  findSelected,
  intentControl,
  isSharedIdentity,
  missingTargets,
  motionPanelInfo,
  type CameraEditChoice,
  type EditorView,
  type MotionCameraEdit,
  type MotionCommand,
  type MotionTarget,
} from "./motionBridge";
import { lastPoseSamples } from "./poseSamples";
import { usePreviewLink, type PreviewLink, type PreviewLinkInputs } from "./usePreviewLink";
import { AtFrame } from "./AtFrame";
import { useExportSteps } from "./useExportSteps";
import { useTakeEditor } from "./useTakeEditor";
import type { MotionEditorState } from "./takeState";
import { noteClass } from "./styles";
import { interactionKeys } from "./shortcuts";

export interface MotionTakeEditorProps extends MotionEditorProps {
  path: string;
  initial: MotionEditorState;
  latest: TakeSnapshot | undefined;
}

export type TransformMode = "translate" | "rotate" | "scale" | null;

export interface KeyFocus {
  track: string;
  frame: number;
}

export function MotionTakeEditor(props: MotionTakeEditorProps) {
  const { projectId, path, frame: frameRef, running } = props;
  // Only the parts that show the frame draw at each seek or playback frame; the rest of the editor
  // reads the playhead when it acts. Playback hands each frame to the preview as it reaches it.
  const link = useRef<PreviewLink>(noLink);
  const onPlaybackFrame = useCallback((to: number) => link.current.showFrame(to), []);
  const editor = useTakeEditor({
    projectId,
    path,
    initial: props.initial,
    latest: props.latest,
    running,
    onFragment: props.onFragment,
    onRegisterBeforeRun: props.onRegisterBeforeRun,
    onPlaybackFrame,
  });
  const { state, dispatch, busy, locked, changedElsewhere, exporting, playhead } = editor;
  const { document } = state;
  const playing = state.playback !== null;
  const last = document.durationFrames - 1;

  const [targets, setTargets] = useState<MotionTarget[] | null>(null);
  const [selection, setSelection] = useState<string | null>(props.select);
  const [editScene, setEditScene] = useState(true);
  const [transformMode, setTransformMode] = useState<TransformMode>("translate");
  const [channel, setChannel] = useState<MotionProperty>("position");
  const [showPath, setShowPath] = useState(true);
  const [editInXr, setEditInXr] = useState(false);
  const [filmCamera, setFilmCamera] = useState(false);
  const [cameraEdit, setCameraEditState] = useState<CameraEditChoice | null>(null);
  const [showCurves, setShowCurves] = useState(false);
  const [range, setRange] = useState<{ start?: number; end?: number }>({});
  const [loop, setLoop] = useState(false);
  const [keyToFocus, setKeyToFocus] = useState<KeyFocus | null>(null);

  const rangeEnd = Math.min(range.end ?? last, last);
  const rangeInForce = { start: Math.min(range.start ?? 0, rangeEnd), end: rangeEnd };

  const selected = findSelected(targets, selection);
  const identity = selected?.target;
  const shared = isSharedIdentity(targets, identity);
  const editableIdentity = identity !== undefined && !shared ? identity : undefined;
  const [samplesAt] = useState(lastPoseSamples);
  const selectedTrack = document.tracks.find(
    (track) => track.target === identity && track.property === channel,
  );
  const keyFrames = useMemo(
    () => navigationFrames(selectedTrack?.keys, document.tracks),
    [selectedTrack, document.tracks],
  );
  const missing = useMemo(() => missingTargets(document, targets), [document, targets]);
  const shotExists =
    cameraEdit !== null && document.shots?.some((shot) => shot.id === cameraEdit.id) === true;
  const cameraShown = shotExists && editScene && !filmCamera && !exporting ? cameraEdit : null;

  const setCameraEdit = useCallback(
    (next: CameraEditChoice | null) => {
      setCameraEditState(next);
      if (next !== null) dispatch({ type: "pause" });
    },
    [dispatch],
  );

  const play = () => editor.play({ ...rangeInForce, loop });
  const exportSteps = useExportSteps(projectId, path, document, rangeInForce, editor);
  const seek = (to: number) => {
    link.current.showFrame(to);
    dispatch({ type: "seek", frame: to });
  };
  const replaceDocument = useCallback(
    (next: MotionDocument) => dispatch({ type: "document", document: next }),
    [dispatch],
  );
  const applyEdit = (edit: MotionEdit) => dispatch({ type: "edit", edit });
  const showError = (message: string) => dispatch({ type: "error", message });

  const select = (next: string | null) => {
    setSelection(next);
    dispatch({ type: "pause" });
  };

  const viewAt = (frame: number): EditorView => ({
    document,
    frame,
    generation: state.generation,
    busy,
    changedElsewhere,
    exporting,
    playing,
    unsaved: editor.unsaved,
    targets,
    selectedTarget: identity,
    cameraEdit: cameraShown,
    cameraLocked: locked || playing,
  });

  const onCommand = (command: MotionCommand) => {
    switch (command.type) {
      case "dispatch":
        dispatch(command.action);
        if (command.channel !== undefined) setChannel(command.channel);
        return;
      case "play":
        play();
        return;
      case "save":
        void editor.save();
        return;
      case "select":
        select(command.target);
        return;
    }
  };

  const cameraShot = cameraShown ? document.shots?.find((shot) => shot.id === cameraShown.id) : undefined;
  const cameraEditAt = (frame: number): MotionCameraEdit | null =>
    cameraShown && cameraShot ? { ...cameraShown, shot: cameraShot, frame, locked: locked || playing } : null;
  const panelInfoAt = (frame: number) =>
    motionPanelInfo({
      document,
      frame,
      generation: state.generation,
      channel,
      target: identity,
      name: selected?.name,
      cameraEdit: cameraEditAt(frame),
      playing,
      dirty: editor.unsaved,
      locked,
    });

  const linkAt = (frame: number): PreviewLinkInputs => ({
    frame: frameRef,
    editScene,
    view: viewAt(frame),
    samples: samplesAt(document, frame),
    samplesAt,
    selectedId: selected?.id ?? null,
    transformMode,
    transformLocked: cameraShown !== null || !editScene || locked || shared || playing,
    showPath,
    filmCamera,
    editInXr,
    panelInfo: panelInfoAt(frame),
    cameraEditInfo: cameraEditAt(frame),
    onTargets: setTargets,
    onSelection: select,
    onCommand,
    onError: (message) => showError(message),
  });

  const interchangeDirty = editor.unsaved || state.revision === undefined;
  const interchange = useMemo(
    () => ({
      source: path,
      dirty: interchangeDirty,
      disabled: locked || playing,
      aspectRatio: 16 / 9,
      onExport: exportSteps.onExport,
      onDownload: exportSteps.onDownload,
      onBusy: editor.setExporting,
    }),
    [
      path,
      interchangeDirty,
      locked,
      playing,
      exportSteps.onExport,
      exportSteps.onDownload,
      editor.setExporting,
    ],
  );

  const onIntent = (intent: unknown) => {
    const view = viewAt(playhead.frame());
    const control = intentControl(intent, view);
    const command = control && controlCommand(control, view);
    if (command) onCommand(command);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const action = interactionKeys(event.nativeEvent);
    if (action === null) return;
    event.preventDefault();
    if (busy) return;
    if (action === "save") void editor.save();
    else if (action === "undo" || action === "redo") dispatch({ type: action });
    else if (action === "toggle-play") play();
  };

  const pick = (target: MotionTarget) => {
    select(target.target ?? target.id);
    link.current.outline(target.id);
  };

  const chooseTrack = (target: string, property: MotionProperty) => {
    setSelection(target);
    setChannel(property);
  };

  return (
    <div
      role="group"
      aria-label="Animation workspace"
      tabIndex={0}
      onKeyDown={onKeyDown}
      className="flex max-h-[55vh] min-h-0 flex-col overflow-auto outline-none"
    >
      <AtFrame playhead={playhead}>
        {(frame) => <PreviewLinkHost inputs={linkAt(frame)} linkRef={link} />}
      </AtFrame>
      <AtFrame playhead={playhead}>
        {(frame) => (
          <TransportBar
            editor={editor}
            frame={frame}
            editScene={editScene}
            onEditScene={setEditScene}
            keyFrames={keyFrames}
            onSeek={seek}
            onPlay={play}
          />
        )}
      </AtFrame>
      <div className="flex flex-col gap-1 px-3 py-1" aria-live="polite">
        {running && (
          <p role="status">The agent is editing. Playback is available; save after the run finishes.</p>
        )}
        {changedElsewhere && (
          <p role="status" className="flex items-center gap-2 text-amber-300">
            This take changed on disk. Your unsaved edits are still here.
            <button type="button" className="underline" onClick={() => void editor.loadLatest()}>
              Load latest
            </button>
          </p>
        )}
        {state.error !== null && (
          <p role="alert" className="text-amber-400">
            {state.error}
          </p>
        )}
        {missing.length > 0 && (
          <p role="status" className={noteClass}>
            {missing.length} animated object(s) are missing from the preview. Their tracks are preserved.
          </p>
        )}
      </div>
      <div className="flex min-h-0 gap-3 px-3 pb-3">
        <ObjectInspector
          editor={editor}
          playhead={playhead}
          targets={targets}
          selected={selected}
          shared={shared}
          editScene={editScene}
          onEditScene={setEditScene}
          transformMode={transformMode}
          onTransformMode={setTransformMode}
          onPick={pick}
          onSelect={select}
          channel={channel}
          onChannel={setChannel}
          cameraEditing={cameraEdit !== null}
          samplesAt={(frame) => samplesAt(document, frame)}
          showPath={showPath}
          onShowPath={setShowPath}
          editInXr={editInXr}
          onEditInXr={setEditInXr}
          headsetPanel={(frame) => (
            <HeadsetAuthoringPanel
              projectId={projectId}
              path={path}
              state={{
                samples: samplesAt(document, frame),
                shot: filmShot(document, frame, filmCamera),
                info: panelInfoAt(frame),
              }}
              onIntent={onIntent}
            />
          )}
        />
        <section aria-label="Animation timeline and tools" className="flex min-w-0 flex-1 flex-col gap-2">
          <CameraShotsPanel
            document={document}
            playhead={playhead}
            disabled={locked}
            filmCamera={filmCamera}
            onFilmCamera={(on) => {
              setFilmCamera(on);
              if (on) setCameraEdit(null);
            }}
            cameraEdit={cameraEdit}
            onCameraEdit={setCameraEdit}
            onEdit={applyEdit}
            onSeek={seek}
            onCapture={(shotId) => link.current.capture(shotId)}
          />
          <MotionTimeline
            document={document}
            playhead={playhead}
            range={rangeInForce}
            loop={loop}
            selectedTrack={selectedTrack}
            targets={targets}
            locked={busy}
            keyToFocus={keyToFocus}
            showCurves={showCurves}
            onShowCurves={setShowCurves}
            onSeek={seek}
            onChooseTrack={chooseTrack}
            onMoveKey={(track, from, to) => {
              const moved = document.tracks.find((item) => item.id === track);
              if (moved) chooseTrack(moved.target, moved.property);
              setKeyToFocus({ track, frame: to });
              dispatch({ type: "edit", edit: { type: "move-key", track, from, to } });
            }}
            onEdit={applyEdit}
            onRange={(next) => {
              dispatch({ type: "seek", frame: playhead.frame() });
              setRange(next);
            }}
            onLoop={(on) => {
              dispatch({ type: "seek", frame: playhead.frame() });
              setLoop(on);
            }}
          />
          {showCurves &&
            (selectedTrack ? (
              <AtFrame playhead={playhead}>
                {(frame) => (
                  <CurveView
                    document={document}
                    track={selectedTrack}
                    frame={frame}
                    disabled={locked || playing}
                    onSeek={seek}
                    onKey={(key) =>
                      dispatch({
                        type: "edit",
                        edit: {
                          type: "key",
                          target: selectedTrack.target,
                          property: selectedTrack.property,
                          key,
                        },
                      })
                    }
                  />
                )}
              </AtFrame>
            ) : (
              <p className={noteClass}>Add a transform key, then choose its channel to edit easing.</p>
            ))}
          {editableIdentity !== undefined && selected !== undefined && selected.morphs.size > 0 && (
            <AtFrame playhead={playhead}>
              {(frame) => (
                <SpeechPerformancePanel
                  document={document}
                  target={editableIdentity}
                  name={selected.name}
                  morphs={[...selected.morphs.keys()]}
                  frame={frame}
                  locked={locked || playing}
                  onApply={replaceDocument}
                />
              )}
            </AtFrame>
          )}
          <BulkCopyPanel
            document={document}
            targets={targets ?? noTargets}
            selected={identity}
            locked={locked || playing}
            onApply={replaceDocument}
          />
          <TakeHistory projectId={projectId} path={path} />
          <AudioPanel
            projectId={projectId}
            document={document}
            playhead={playhead}
            playing={playing && !exporting}
            loopRange={loop ? rangeInForce : undefined}
            locked={locked}
            onEdit={applyEdit}
            onError={showError}
          />
          <FilmExportPanel
            projectId={projectId}
            document={document}
            preview={frameRef}
            start={rangeInForce.start}
            end={rangeInForce.end}
            disabled={locked || playing}
            prepare={exportSteps.prepare}
            renderAudio={exportSteps.renderAudio}
            onEvents={editor.passEvents}
            onBusy={editor.setExporting}
            interchange={interchange}
          />
        </section>
      </div>
    </div>
  );
}

const noTargets: MotionTarget[] = [];

const noLink: PreviewLink = { capture: () => {}, outline: () => {}, showFrame: () => {} };

/** Keeps the preview in step with the editor at the current frame. */
function PreviewLinkHost(props: { inputs: PreviewLinkInputs; linkRef: { current: PreviewLink } }) {
  const link = usePreviewLink(props.inputs);
  const { linkRef } = props;
  useLayoutEffect(() => {
    linkRef.current = link;
  });
  useLayoutEffect(() => () => void (linkRef.current = noLink), [linkRef]);
  return null;
}

/** The selected track's key frames, or without one every key's; without duplicates, ascending. */
function navigationFrames(
  keys: readonly { frame: number }[] | undefined,
  tracks: readonly { keys: readonly { frame: number }[] }[],
): number[] {
  const frames = new Set<number>();
  for (const key of keys ?? tracks.flatMap((track) => track.keys)) frames.add(key.frame);
  return [...frames].sort((a, b) => a - b);
}
