// What the motion editor and the preview say to each other: the scene objects the preview offers,
// the pose and panel state sent to it, and the commands it sends back. Every command is checked
// against the editor's current state, so one made against an older state never changes a newer one.
import { isPlainRecord, numberOf, outside, type OutsideRecord } from "../../agent/outside";
import type {
  BezierControls,
  Interpolation,
  MotionDocument,
  MotionProperty,
  MotionShot,
  Quat,
  Vec3,
} from "../document";
import { withEasing } from "../easing";
import { interpolations } from "../document";
import { keyEdit, poseEdits, type MotionEdit, type Pose } from "../edits";
import { sampleTracks, shotAt, type ShotSample, type TrackSample } from "../sampling";
import type { MotionEditorAction } from "./takeState";

export interface MotionTarget {
  id: string;
  target?: string;
  name: string;
  parent?: string;
  source: string;
  signature?: string;
  position?: Vec3;
  quaternion?: Quat;
  scale?: Vec3;
  opacity: number | null;
  visible: boolean;
  morphs: Map<string, number>;
  morphCount: number;
  bones: Map<string, Quat>;
  boneCount: number;
  ambiguousBones: string[];
  bonesTruncated: boolean;
}

export interface ViewportCamera {
  position: Vec3;
  quaternion: Quat;
  fov: number;
  near: number;
  far: number;
}

export type CameraEndpoint = "start" | "end";

/** The shot camera being positioned. */
export interface CameraEditChoice {
  id: string;
  endpoint: CameraEndpoint;
  mode: "translate" | "rotate";
}

export function finiteVector(value: unknown, length: number): number[] | undefined {
  if (!Array.isArray(value) || value.length !== length) return undefined;
  return value.every((item) => typeof item === "number" && Number.isFinite(item))
    ? (value as number[])
    : undefined;
}

const vec3 = (record: OutsideRecord, name: string) => finiteVector(record.value(name), 3) as Vec3 | undefined;
const quat = (record: OutsideRecord, name: string) => finiteVector(record.value(name), 4) as Quat | undefined;

/** A record's own entries whose values `read` accepts, keyed safely by name. */
function entriesOf<T>(raw: unknown, read: (value: unknown) => T | undefined): Map<string, T> {
  const map = new Map<string, T>();
  if (!isPlainRecord(raw)) return map;
  for (const name of Object.keys(raw)) {
    const value = read(raw[name]);
    if (value !== undefined) map.set(name, value);
  }
  return map;
}

function readTarget(raw: unknown): MotionTarget | undefined {
  const item = outside(raw);
  const id = item.text("id");
  if (id === undefined) return undefined;
  const opacity = item.number("opacity");
  const bones = entriesOf(item.value("bones"), (value) => finiteVector(value, 4) as Quat | undefined);
  return {
    id,
    target: item.text("target"),
    name: item.text("name") ?? id,
    parent: item.text("parent"),
    source: item.text("source") ?? "",
    signature: item.text("signature"),
    position: vec3(item, "position"),
    quaternion: quat(item, "quaternion"),
    scale: vec3(item, "scale"),
    opacity: opacity ?? null,
    visible: item.boolean("visible") ?? true,
    morphs: entriesOf(item.value("morphs"), numberOf),
    morphCount: item.number("morphCount") ?? 0,
    bones,
    boneCount: item.number("boneCount") ?? bones.size,
    ambiguousBones: item.texts("ambiguousBones"),
    bonesTruncated: item.boolean("bonesTruncated") ?? false,
  };
}

/** The preview's object list; null when `targets` is not a list. */
export function readMotionTargets(fields: OutsideRecord): MotionTarget[] | null {
  const raw = fields.value("targets");
  if (!Array.isArray(raw)) return null;
  return fields.list("targets", readTarget);
}

/** What a selection text means: an identity, or for an object without one its object id. */
export function selectionKey(target: MotionTarget): string {
  return target.target ?? target.id;
}

export function findSelected(targets: readonly MotionTarget[] | null, selection: string | null) {
  if (targets === null || selection === null) return undefined;
  return targets.find((target) => selectionKey(target) === selection);
}

/** More than one listed object carries the identity. */
export function isSharedIdentity(targets: readonly MotionTarget[] | null, identity: string | undefined) {
  if (targets === null || identity === undefined) return false;
  let count = 0;
  for (const target of targets) if (target.target === identity && ++count > 1) return true;
  return false;
}

/** Targets used by tracks that no listed object carries. */
export function missingTargets(document: MotionDocument, targets: readonly MotionTarget[] | null): string[] {
  if (targets === null) return [];
  const listed = new Set(targets.map((target) => target.target));
  return [...new Set(document.tracks.map((track) => track.target))].filter((target) => !listed.has(target));
}

// State sent to the preview.

export interface MotionPath {
  target?: string;
  points: number[][];
}

/** The selected object's positions at up to 128 evenly spread, possibly fractional, frames. */
export function motionPath(document: MotionDocument, target: string | undefined, on: boolean): MotionPath {
  const track = document.tracks.find((item) => item.target === target && item.property === "position");
  if (!on || track === undefined) return { target, points: [] };
  const single: MotionDocument = { ...document, tracks: [track], shots: undefined, audio: undefined };
  const count = Math.min(128, document.durationFrames);
  const last = document.durationFrames - 1;
  const points: number[][] = [];
  for (let k = 0; k < count; k++) {
    const frame = (k * last) / Math.max(1, count - 1);
    points.push(sampleTracks(single, frame)[0].value as number[]);
  }
  return { target, points };
}

export interface MotionFrameMessage {
  shot: ShotSample | null;
  samples: TrackSample[];
  path: MotionPath;
}

/** What the film camera shows at a frame, with its move applied, while the film camera preview is on. */
export function filmShot(document: MotionDocument, frame: number, filmCamera: boolean): ShotSample | null {
  return filmCamera ? (shotAt(document, frame) ?? null) : null;
}

export function motionFrameMessage(
  document: MotionDocument,
  frame: number,
  samples: TrackSample[],
  filmCamera: boolean,
  path: MotionPath,
): MotionFrameMessage {
  return { shot: filmShot(document, frame, filmCamera), samples, path };
}

// The in-headset panel.

/** The shot camera being positioned, as the preview and the headset panel are told it. */
export interface MotionCameraEdit extends CameraEditChoice {
  shot: MotionShot;
  frame: number;
  /** Busy, changed elsewhere, or playing. */
  locked: boolean;
}

export type TransformProperty = "position" | "quaternion" | "scale";

export interface MotionPanelInfo {
  generation: number;
  property: TransformProperty;
  interpolation: Interpolation;
  bezier?: BezierControls;
  keyed: boolean;
  cameraEdit: MotionCameraEdit | null;
  target?: string;
  name: string;
  shotName: string;
  frame: number;
  last: number;
  playing: boolean;
  dirty: boolean;
  /** Busy or changed elsewhere. */
  locked: boolean;
}

export interface PanelInputs {
  document: MotionDocument;
  frame: number;
  generation: number;
  /** The channel chosen in the inspector. */
  channel: MotionProperty;
  target: string | undefined;
  /** The selected object's name, when one is selected. */
  name: string | undefined;
  cameraEdit: MotionCameraEdit | null;
  playing: boolean;
  dirty: boolean;
  locked: boolean;
}

/** The panel keys transforms only: another chosen channel shows the position's key. */
export function motionPanelInfo(inputs: PanelInputs): MotionPanelInfo {
  const { document, frame, target, channel } = inputs;
  const property: TransformProperty = transformProperties.has(channel)
    ? (channel as TransformProperty)
    : "position";
  const key = document.tracks
    .find((track) => track.target === target && track.property === property)
    ?.keys.find((each) => each.frame === frame);
  return {
    generation: inputs.generation,
    property,
    interpolation: key?.interpolation ?? "linear",
    ...(key?.bezier && { bezier: key.bezier }),
    keyed: key !== undefined,
    cameraEdit: inputs.cameraEdit,
    target,
    name: inputs.name ?? "Select an object with the ray",
    shotName: coveringShot(document.shots, frame)?.name ?? "",
    frame,
    last: document.durationFrames - 1,
    playing: inputs.playing,
    dirty: inputs.dirty,
    locked: inputs.locked,
  };
}

/** The shot whose frames hold `frame`, as the take has it. */
export function coveringShot(
  shots: readonly MotionShot[] | undefined,
  frame: number,
): MotionShot | undefined {
  return shots?.find((shot) => shot.startFrame <= frame && frame < shot.endFrame);
}

// Camera capture.

export interface PendingCapture {
  requestId: string;
  /** The shot whose ending view is captured; absent for a new shot. */
  shotId?: string;
}

export function readViewportCamera(record: OutsideRecord): ViewportCamera | undefined {
  const position = vec3(record, "position");
  const quaternion = quat(record, "quaternion");
  const fov = record.number("fov");
  const near = record.number("near");
  const far = record.number("far");
  if (!position || !quaternion || fov === undefined || near === undefined || far === undefined)
    return undefined;
  return { position, quaternion, fov, near, far };
}

/** A new shot from the viewport at the frame, up to the next shot's start or the take's end. */
export function newShotEdit(
  document: MotionDocument,
  frame: number,
  camera: ViewportCamera,
  newId: () => string,
): MotionEdit {
  const shots = document.shots ?? [];
  const next = shots.find((shot) => shot.startFrame > frame);
  const shot: MotionShot = {
    id: `shot-${newId()}`,
    name: `Shot ${shots.length + 1}`,
    startFrame: frame,
    endFrame: next?.startFrame ?? document.durationFrames,
    position: [...camera.position],
    quaternion: [...camera.quaternion],
    fov: camera.fov,
    near: camera.near,
    far: camera.far,
  };
  return { type: "shot", shot };
}

/** The ending view of an existing shot; nothing when the shot is gone. */
export function endingViewEdit(
  document: MotionDocument,
  shotId: string,
  camera: ViewportCamera,
): MotionEdit | undefined {
  const shot = document.shots?.find((item) => item.id === shotId);
  if (shot === undefined) return undefined;
  return {
    type: "shot",
    shot: {
      ...shot,
      end: { position: [...camera.position], quaternion: [...camera.quaternion], fov: camera.fov },
    },
  };
}

export interface EditorView {
  document: MotionDocument;
  frame: number;
  generation: number;
  busy: boolean;
  changedElsewhere: boolean;
  exporting: boolean;
  playing: boolean;
  unsaved: boolean;
  targets: readonly MotionTarget[] | null;
  /** The selected object's identity, when it has one. */
  selectedTarget?: string;
  /** The camera edit as the preview shows it, with whether its handles are locked. */
  cameraEdit: CameraEditChoice | null;
  cameraLocked: boolean;
}

/** The edit a `motion-camera-state` answer leads to, when any. */
export function captureEdit(
  pending: PendingCapture,
  camera: ViewportCamera | undefined,
  view: EditorView,
  newId: () => string,
): MotionEdit | undefined {
  if (camera === undefined || view.busy || view.changedElsewhere) return undefined;
  if (pending.shotId !== undefined) return endingViewEdit(view.document, pending.shotId, camera);
  return newShotEdit(view.document, view.frame, camera, newId);
}

// Commands from the preview, the in-preview panel and a headset.

/** What a command asks of the editor. */
export type MotionCommand =
  | { type: "dispatch"; action: MotionEditorAction; channel?: MotionProperty }
  | { type: "play" }
  | { type: "save" }
  | { type: "select"; target: string };

const transformProperties = new Set<unknown>(["position", "quaternion", "scale"]);
const transformLength: Record<string, number> = { position: 3, quaternion: 4, scale: 3 };

/** Editing the selected object is allowed: its identity is the given one and nobody else's. */
function mayEditTarget(view: EditorView, target: unknown): boolean {
  return (
    !view.busy &&
    !view.changedElsewhere &&
    !view.playing &&
    view.selectedTarget !== undefined &&
    target === view.selectedTarget &&
    !isSharedIdentity(view.targets, view.selectedTarget)
  );
}

function readPose(record: OutsideRecord): Pose | undefined {
  const position = vec3(record, "position");
  const quaternion = quat(record, "quaternion");
  const scale = vec3(record, "scale");
  return position && quaternion && scale ? { position, quaternion, scale } : undefined;
}

/** A finished drag of the preview's transform handle, in "Edit scene" mode. */
export function transformCommit(fields: OutsideRecord, view: EditorView): MotionCommand | null {
  if (!mayEditTarget(view, fields.value("target"))) return null;
  const pose = readPose(fields);
  if (!pose) return null;
  const edits = poseEdits(view.document, view.selectedTarget as string, view.frame, pose);
  return { type: "dispatch", action: { type: "pose", edits } };
}

function isInterpolation(value: unknown): value is Interpolation {
  return (interpolations as readonly unknown[]).includes(value);
}

/** A control's Bézier controls, when it gives four finite numbers. */
const bezierOf = (control: OutsideRecord) =>
  finiteVector(control.value("bezier"), 4) as BezierControls | undefined;

function cameraShot(view: EditorView, control: OutsideRecord): MotionShot | undefined {
  const edit = view.cameraEdit;
  if (edit === null || view.cameraLocked || control.value("id") !== edit.id) return undefined;
  if (control.value("frame") !== view.frame) return undefined;
  return view.document.shots?.find((shot) => shot.id === edit.id);
}

function cameraPose(control: OutsideRecord, view: EditorView): MotionCommand | null {
  const shot = cameraShot(view, control);
  const endpoint = view.cameraEdit?.endpoint;
  if (!shot || control.value("endpoint") !== endpoint) return null;
  const position = vec3(control, "position");
  const quaternion = quat(control, "quaternion");
  if (!position || !quaternion) return null;
  const changed: MotionShot =
    endpoint === "start"
      ? { ...shot, position, quaternion }
      : { ...shot, end: { fov: shot.end?.fov ?? shot.fov, position, quaternion } };
  return { type: "dispatch", action: { type: "edit", edit: { type: "shot", shot: changed } } };
}

function cameraEasing(control: OutsideRecord, view: EditorView): MotionCommand | null {
  const shot = cameraShot(view, control);
  const interpolation = control.value("interpolation");
  if (!shot?.end || control.value("generation") !== view.generation || !isInterpolation(interpolation)) {
    return null;
  }
  const changed = withEasing(shot, interpolation, bezierOf(control));
  return { type: "dispatch", action: { type: "edit", edit: { type: "shot", shot: changed } } };
}

function shotSeek(view: EditorView, direction: -1 | 1): MotionCommand | null {
  const shots = view.document.shots ?? [];
  const shot =
    direction < 0
      ? shots.findLast((item) => item.startFrame < view.frame)
      : shots.find((item) => item.startFrame > view.frame);
  return shot ? { type: "dispatch", action: { type: "seek", frame: shot.startFrame } } : null;
}

function keyControl(control: OutsideRecord, view: EditorView): MotionCommand | null {
  const property = control.value("property");
  if (!keyedAtCurrent(control, view) || !transformProperties.has(property)) return null;
  const value = finiteVector(control.value("value"), transformLength[property as string]);
  if (!value) return null;
  const channel = property as MotionProperty;
  let edit = keyEdit(view.document, view.selectedTarget as string, channel, view.frame, value);
  const interpolation = control.value("interpolation");
  if (isInterpolation(interpolation))
    edit = { ...edit, key: withEasing(edit.key, interpolation, bezierOf(control)) };
  return { type: "dispatch", action: { type: "edit", edit }, channel };
}

/** `key` and `pose` apply only to what their sender saw: this generation, this frame, this target. */
function keyedAtCurrent(control: OutsideRecord, view: EditorView): boolean {
  return (
    mayEditTarget(view, control.value("target")) &&
    control.value("generation") === view.generation &&
    control.value("frame") === view.frame
  );
}

const free = (view: EditorView) => !view.busy && !view.changedElsewhere;

/** The command a panel control asks for, or null when it is ignored. */
export function controlCommand(control: OutsideRecord, view: EditorView): MotionCommand | null {
  if (view.exporting) return null;
  switch (control.value("action")) {
    case "camera-pose":
      return cameraPose(control, view);
    case "camera-easing":
      return cameraEasing(control, view);
    case "seek": {
      const frame = control.value("frame");
      return Number.isInteger(frame)
        ? { type: "dispatch", action: { type: "seek", frame: frame as number } }
        : null;
    }
    case "previous-shot":
      return shotSeek(view, -1);
    case "next-shot":
      return shotSeek(view, 1);
    case "capture-shot": {
      const camera = readViewportCamera(control.record("camera"));
      if (!camera || !free(view)) return null;
      const edit = newShotEdit(view.document, view.frame, camera, () => crypto.randomUUID());
      return { type: "dispatch", action: { type: "edit", edit } };
    }
    case "select": {
      const target = control.value("target");
      const listed = typeof target === "string" && view.targets?.some((item) => item.target === target);
      return listed ? { type: "select", target: target as string } : null;
    }
    case "play":
      return { type: "play" };
    case "step": {
      const delta = control.value("delta");
      if (delta !== 1 && delta !== -1) return null;
      return { type: "dispatch", action: { type: "seek", frame: view.frame + delta } };
    }
    case "undo":
      return free(view) ? { type: "dispatch", action: { type: "undo" } } : null;
    case "save":
      return free(view) && view.unsaved ? { type: "save" } : null;
    case "key":
      return keyControl(control, view);
    case "pose": {
      const pose = readPose(control);
      if (!keyedAtCurrent(control, view) || !pose) return null;
      const edits = poseEdits(view.document, view.selectedTarget as string, view.frame, pose);
      return { type: "dispatch", action: { type: "pose", edits } };
    }
    default:
      return null;
  }
}

const basisBound = new Set<unknown>([
  "camera-pose",
  "camera-easing",
  "pose",
  "key",
  "capture-shot",
  "undo",
  "save",
]);

/**
 * A headset's command as a panel control: dropped without a basis, and, for one that edits, unless
 * the headset saw the editor's frame and selection; its `frame` defaults to the basis frame.
 */
export function intentControl(intent: unknown, view: EditorView): OutsideRecord | null {
  const record = outside(intent);
  const basis = record.record("basis");
  if (!basis.isRecord) return null;
  const frame = basis.value("frame");
  if (basisBound.has(record.value("action"))) {
    if (frame !== view.frame || basis.text("target") !== view.selectedTarget) return null;
  }
  const raw = intent as Record<string, unknown>;
  return record.value("frame") === undefined ? outside({ ...raw, frame }) : record;
}
