// The live preview as the take editor's viewport: what the editor keeps sending it, and the
// commands it hears back from the frame's own window and origin only.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { OutsideRecord } from "../../agent/outside";
import {
  postToPreviewOrigin,
  readPreviewOriginMessage,
  usePreviewMessages,
  type PreviewFrameRef,
  type PreviewMessage,
} from "../../preview/bridge";
import type { TrackSample } from "../sampling";
import type { PoseSamples } from "./poseSamples";
import { clampFrame } from "./takeState";
import {
  captureEdit,
  controlCommand,
  motionFrameMessage,
  motionPath,
  readViewportCamera,
  transformCommit,
  type EditorView,
  type MotionCameraEdit,
  type MotionCommand,
  type MotionPanelInfo,
  type MotionTarget,
  type PendingCapture,
} from "./motionBridge";
import { targetAnswers } from "./targetAnswers";

export const resendInterval = 1000;

export interface PreviewLinkInputs {
  frame: PreviewFrameRef;
  editScene: boolean;
  view: EditorView;
  samples: TrackSample[];
  /** How the samples are taken, so a pose sent ahead of a render is sampled once. */
  samplesAt: PoseSamples;
  selectedId: string | null;
  transformMode: "translate" | "rotate" | "scale" | null;
  /** Objects' handles are locked: camera edit, Interact, busy, changed elsewhere, shared identity, playback. */
  transformLocked: boolean;
  showPath: boolean;
  filmCamera: boolean;
  editInXr: boolean;
  panelInfo: MotionPanelInfo;
  cameraEditInfo: MotionCameraEdit | null;
  onTargets: (targets: MotionTarget[]) => void;
  onSelection: (selection: string | null) => void;
  onCommand: (command: MotionCommand) => void;
  onError: (message: string) => void;
}

export interface PreviewLink {
  /** Asks the preview for its viewport camera; with a shot id, for that shot's ending view. */
  capture: (shotId?: string) => void;
  /** Outlines an object in the preview. */
  outline: (id: string | null) => void;
  /** Sends the pose at a frame at once, ahead of the editor drawing it. */
  showFrame: (frame: number) => void;
}

function send(frame: PreviewFrameRef, op: string, fields?: Record<string, unknown>) {
  postToPreviewOrigin(frame.current, op, fields);
}

export function usePreviewLink(inputs: PreviewLinkInputs): PreviewLink {
  const { frame, editScene, view, samples, selectedId, transformMode, transformLocked } = inputs;
  const { document, frame: playhead, exporting } = view;
  const latest = useRef(inputs);
  useLayoutEffect(() => {
    latest.current = inputs;
  });
  const pendingCapture = useRef<PendingCapture | null>(null);
  const [answers] = useState(targetAnswers);
  // Pose, panel and camera handles as last sent: every object-list answer posts them again, so a
  // reloaded preview is brought back without the editor drawing anything again.
  const shown = useRef(new Map<string, Record<string, unknown>>());
  const show = useCallback(
    (op: string, fields: Record<string, unknown> | null) => {
      if (fields === null) shown.current.delete(op);
      else {
        shown.current.set(op, fields);
        send(frame, op, fields);
      }
    },
    [frame],
  );
  const showAgain = useCallback(() => {
    for (const [op, fields] of shown.current) send(frame, op, fields);
  }, [frame]);

  const requestState = useCallback(() => {
    send(frame, "motion-edit", { enabled: latest.current.editScene });
    const revision = answers.revision();
    send(frame, "motion-targets", revision === undefined ? {} : { revision });
  }, [frame, answers]);

  // The beat and `ready` bring a reloaded preview back within about a second.
  useEffect(() => {
    requestState();
    const timer = setInterval(requestState, resendInterval);
    return () => clearInterval(timer);
  }, [requestState]);

  useEffect(() => () => send(frame, "motion-stop"), [frame]);

  const selectedTarget = view.selectedTarget;
  const info = useMemo(
    () => ({
      target: selectedTarget,
      mode: transformMode,
      frame: playhead,
      locked: transformLocked,
    }),
    [selectedTarget, transformMode, playhead, transformLocked],
  );
  const cameraText = JSON.stringify(inputs.cameraEditInfo);
  useEffect(() => {
    send(frame, "motion-edit", { enabled: editScene });
    send(frame, "motion-transform", { info });
  }, [frame, editScene, info, document, cameraText]);

  useEffect(() => {
    if (editScene) send(frame, "select", { id: selectedId });
  }, [frame, editScene, selectedId]);

  const path = useMemo(
    () => motionPath(document, selectedTarget, inputs.showPath),
    [document, selectedTarget, inputs.showPath],
  );
  const pathNow = useRef(path);
  // The pose as last sent: a render after a seek that has sent it already does not send it again.
  const sentPose = useRef<{ document: unknown; frame: number; filmCamera: boolean; path: unknown } | null>(
    null,
  );
  const showPose = useCallback(
    (document: EditorView["document"], at: number, samples: TrackSample[], filmCamera: boolean) => {
      const path = pathNow.current;
      const last = sentPose.current;
      if (
        last?.document === document &&
        last.frame === at &&
        last.filmCamera === filmCamera &&
        last.path === path
      )
        return;
      sentPose.current = { document, frame: at, filmCamera, path };
      show("motion-frame", { ...motionFrameMessage(document, at, samples, filmCamera, path) });
    },
    [show],
  );
  useLayoutEffect(() => {
    pathNow.current = path;
    if (exporting) {
      sentPose.current = null;
      show("motion-frame", null);
    } else showPose(document, playhead, samples, inputs.filmCamera);
  }, [show, showPose, document, playhead, samples, inputs.filmCamera, path, exporting]);

  const showFrame = useCallback(
    (to: number) => {
      const { view, samplesAt, filmCamera } = latest.current;
      if (view.exporting || !Number.isFinite(to)) return;
      const at = clampFrame(Math.round(to), view.document);
      showPose(view.document, at, samplesAt(view.document, at), filmCamera);
    },
    [showPose],
  );

  const panelText = JSON.stringify(inputs.panelInfo);
  useEffect(() => {
    show("motion-panel", { enabled: inputs.editInXr, info: JSON.parse(panelText) });
  }, [show, inputs.editInXr, panelText]);

  useEffect(() => {
    show("motion-camera-edit", { info: JSON.parse(cameraText) });
  }, [show, cameraText]);

  const hear = useCallback(
    ({ op, fields }: PreviewMessage) => {
      const now = latest.current;
      switch (op) {
        case "ready":
          requestState();
          return;
        case "motion-targets": {
          const answer = answers.read(fields);
          if (answer.kind === "ignored") return;
          // An unchanged list leaves the editor's state alone.
          if (answer.kind === "changed") now.onTargets(answer.targets);
          // Every answer sends pose, panel and camera handles again.
          showAgain();
          return;
        }
        case "motion-selection": {
          if (!now.editScene) return;
          now.onSelection(fields.text("target") ?? fields.text("id") ?? null);
          requestState();
          return;
        }
        case "motion-error":
          now.onError(String(fields.value("message") ?? ""));
          return;
        case "motion-transform-commit": {
          if (!now.editScene) return;
          const command = transformCommit(fields, now.view);
          if (command) now.onCommand(command);
          return;
        }
        case "motion-camera-state":
          settleCapture(pendingCapture, fields, now);
          return;
        case "motion-control": {
          if (!now.editInXr && now.cameraEditInfo === null) return;
          const command = controlCommand(fields, now.view);
          if (command) now.onCommand(command);
          return;
        }
        default:
      }
    },
    [requestState, answers, showAgain],
  );

  usePreviewMessages(frame, hear, true, readPreviewOriginMessage);

  const capture = useCallback(
    (shotId?: string) => {
      const requestId = crypto.randomUUID();
      pendingCapture.current = shotId === undefined ? { requestId } : { requestId, shotId };
      send(frame, "motion-camera-capture", { requestId });
    },
    [frame],
  );

  const outline = useCallback((id: string | null) => send(frame, "select", { id }), [frame]);

  return { capture, outline, showFrame };
}

/** A viewport camera answers the one pending capture; an answer to an older request is stale. */
function settleCapture(
  pendingCapture: { current: PendingCapture | null },
  fields: OutsideRecord,
  now: PreviewLinkInputs,
) {
  const pending = pendingCapture.current;
  if (pending === null || fields.value("requestId") !== pending.requestId) return;
  pendingCapture.current = null;
  const camera = fields.record("camera");
  const edit = captureEdit(pending, camera.isRecord ? readViewportCamera(camera) : undefined, now.view, () =>
    crypto.randomUUID(),
  );
  if (edit) now.onCommand({ type: "dispatch", action: { type: "edit", edit } });
}
