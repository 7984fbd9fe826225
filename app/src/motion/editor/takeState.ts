// The open take as a whole: the working document with undo and redo, the playhead and playback,
// the error line, and how a save is built, recognised when retried and settled.
import type { TakeApply, TakeRevision, TakeSnapshot } from "../../agent/motion";
import type { MotionEdit } from "../edits";
import { applyMotionEdit } from "../edits";
import { emptyMotionDocument, type MotionDocument } from "../document";
import { sameData } from "../sameData";
import { isNormalisedDocument, validateMotionDocument } from "../validate";
import { takeJsonText } from "./takeJson";
import { messageOf } from "../../ui/errorMessage";

export const undoLimit = 30;
/** The take and its history are read again this often, in milliseconds. */
export const takePollInterval = 3000;

export interface PlaybackRange {
  start: number;
  end: number;
  loop: boolean;
}

export interface Playback extends PlaybackRange {
  /** Monotonic clock time in milliseconds when playback started. */
  at: number;
  from: number;
}

export interface MotionEditorState {
  generation: number;
  document: MotionDocument;
  saved: MotionDocument;
  revision: TakeRevision | undefined;
  past: MotionDocument[];
  future: MotionDocument[];
  frame: number;
  playback: Playback | null;
  error: string | null;
}

export type MotionEditorAction =
  | { type: "document"; document: unknown }
  | { type: "edit"; edit: MotionEdit }
  | { type: "pose"; edits: readonly MotionEdit[] }
  | { type: "undo" }
  | { type: "redo" }
  | { type: "seek"; frame: number }
  | { type: "play"; now: number; range?: PlaybackRange }
  | { type: "tick"; frame: number }
  | { type: "pause" }
  | { type: "saved"; snapshot: TakeSnapshot }
  | { type: "reload"; snapshot: TakeSnapshot }
  | { type: "error"; message: string };

export const playbackRangeError = "Playback range must fit within the take.";
export const supersededSaveError =
  "Your save succeeded, but another editor has since changed the take. Load the latest version before continuing.";

/** The take's content as the editor works on it: checked and normalised; an absent file is an empty take. */
export function snapshotDocument(snapshot: TakeSnapshot): MotionDocument {
  if (snapshot.document === undefined) return emptyMotionDocument();
  // A save's answer without a document carries the sent take, which the editor made itself.
  if (isNormalisedDocument(snapshot.document)) return snapshot.document;
  return validateMotionDocument(snapshot.document);
}

/** Throws the document rule's message when the snapshot's take breaks one. */
export function initialEditorState(snapshot: TakeSnapshot, generation = 0): MotionEditorState {
  const document = snapshotDocument(snapshot);
  return {
    generation,
    document,
    saved: document,
    revision: snapshot.revision,
    past: [],
    future: [],
    frame: 0,
    playback: null,
    error: null,
  };
}

export function clampFrame(frame: number, document: MotionDocument): number {
  return Math.min(Math.max(0, frame), document.durationFrames - 1);
}

function withDocument(
  state: MotionEditorState,
  document: MotionDocument,
  past: MotionDocument[],
  future: MotionDocument[],
  frame = clampFrame(state.frame, document),
): MotionEditorState {
  return {
    ...state,
    document,
    past,
    future,
    frame,
    playback: null,
    generation: state.generation + 1,
    error: null,
  };
}

function recordStep(state: MotionEditorState, document: MotionDocument, frame?: number): MotionEditorState {
  const past = [...state.past, state.document].slice(-undoLimit);
  return withDocument(state, document, past, [], frame);
}

function startPlayback(state: MotionEditorState, now: number, given?: PlaybackRange): MotionEditorState {
  if (state.playback) return { ...state, playback: null };
  const last = state.document.durationFrames - 1;
  const range = given ?? { start: 0, end: last, loop: false };
  const { start, end } = range;
  if (!Number.isInteger(start) || !Number.isInteger(end) || start < 0 || start > end || end > last) {
    throw new Error(playbackRangeError);
  }
  const from = start <= state.frame && state.frame < end ? state.frame : start;
  return { ...state, frame: from, playback: { at: now, from, start, end, loop: range.loop }, error: null };
}

/** The playhead within the range at a finite clock frame. */
export function playheadAt(playback: Playback, frame: number): number {
  const { start, end } = playback;
  const i = Math.max(start, Math.floor(frame));
  return playback.loop ? start + ((i - start) % (end - start + 1)) : Math.min(i, end);
}

/** Whether playback goes on past a finite clock frame. */
export function playbackContinues(playback: Playback, frame: number): boolean {
  return playback.loop || Math.max(playback.start, Math.floor(frame)) < playback.end;
}

/** Where playback stands at a clock frame: the playhead within the range, and whether it goes on. */
export function playbackStep(playback: Playback, frame: number): { frame: number; running: boolean } | null {
  if (!Number.isFinite(frame)) return null;
  return { frame: playheadAt(playback, frame), running: playbackContinues(playback, frame) };
}

function advance(state: MotionEditorState, frame: number): MotionEditorState {
  const playback = state.playback;
  const step = playback && playbackStep(playback, frame);
  if (!step) return state;
  const running = step.running ? playback : null;
  if (step.frame === state.frame && running === playback) return state;
  return { ...state, frame: step.frame, playback: running };
}

function reduce(state: MotionEditorState, action: MotionEditorAction): MotionEditorState {
  switch (action.type) {
    case "document":
      // A take this editor's own modules checked and copied is valid and never changed in place.
      return recordStep(
        state,
        isNormalisedDocument(action.document) ? action.document : validateMotionDocument(action.document),
      );
    case "edit": {
      const document = applyMotionEdit(state.document, action.edit);
      return recordStep(state, document, action.edit.type === "move-key" ? action.edit.to : undefined);
    }
    case "pose":
      return recordStep(
        state,
        action.edits.reduce((document, edit) => applyMotionEdit(document, edit), state.document),
      );
    case "undo": {
      const previous = state.past.at(-1);
      if (previous === undefined) return state;
      return withDocument(state, previous, state.past.slice(0, -1), [state.document, ...state.future]);
    }
    case "redo": {
      const [next, ...rest] = state.future;
      if (next === undefined) return state;
      return withDocument(state, next, [...state.past, state.document].slice(-undoLimit), rest);
    }
    case "seek":
      if (!Number.isFinite(action.frame)) return state;
      return { ...state, frame: clampFrame(Math.round(action.frame), state.document), playback: null };
    case "play":
      return startPlayback(state, action.now, action.range);
    case "tick":
      return advance(state, action.frame);
    case "pause":
      return state.playback ? { ...state, playback: null } : state;
    case "saved":
      return {
        ...state,
        saved: snapshotDocument(action.snapshot),
        revision: action.snapshot.revision,
        error: null,
      };
    case "reload":
      return initialEditorState(action.snapshot, state.generation + 1);
    case "error":
      return { ...state, error: action.message, playback: null };
    default:
      return state;
  }
}

/** Any action that throws leaves the state as it was, with the thrown message in the error line. */
export function motionEditorReducer(state: MotionEditorState, action: MotionEditorAction): MotionEditorState {
  try {
    return reduce(state, action);
  } catch (error) {
    return { ...state, error: messageOf(error) };
  }
}

/** The playhead during playback at clock time `now`, as a frame count from the take's rate. */
export function playbackFrame(playback: Playback, document: MotionDocument, now: number): number {
  const { numerator, denominator } = document.fps;
  return playback.from + Math.floor((((now - playback.at) / 1000) * numerator) / denominator);
}

/** The revision polled last differs from the one the editor's saved document has. */
export function isChangedElsewhere(
  latest: TakeSnapshot | undefined,
  revision: TakeRevision | undefined,
): boolean {
  return latest !== undefined && latest.revision !== revision;
}

export interface BusyInputs {
  running: boolean;
  saving: boolean;
  binding: boolean;
  exporting: boolean;
  installing: boolean;
}

export function isBusy(inputs: BusyInputs): boolean {
  return inputs.running || inputs.saving || inputs.binding || inputs.exporting || inputs.installing;
}

// Saving.

/** The save in preparation: a retry of the same content keeps its request id. */
export interface PendingSave {
  fingerprint: string;
  requestId: string;
}

/** `documentText` is the working take's JSON text, which the editor already keeps. */
export function pendingSaveFor(
  pending: PendingSave | null,
  path: string,
  revision: TakeRevision | undefined,
  documentText: string,
  newId: () => string,
): PendingSave {
  // The JSON text of [path, revision, document], without writing the take out again.
  const fingerprint = `[${JSON.stringify(path)},${JSON.stringify(revision ?? null)},${documentText}]`;
  return pending?.fingerprint === fingerprint ? pending : { fingerprint, requestId: newId() };
}

export interface SaveInputs {
  actor: string;
  path: string;
  revision: TakeRevision | undefined;
  document: MotionDocument;
}

export function takeApply(inputs: SaveInputs, requestId: string): TakeApply {
  // A first save has no revision; JSON leaves the undefined member out.
  const { actor, path, revision, document } = inputs;
  return { version: 1, actor, requestId, path, revision, document };
}

export interface SaveOutcome {
  /** The answer, with the sent document when the answer carries none. */
  snapshot: TakeSnapshot;
  /** The save produced the take's latest revision. */
  latest: boolean;
  /** The file change to hand to the project page. */
  fragment?: { filePath: string; code: string };
}

export function settleSave(answer: TakeSnapshot, sent: MotionDocument): SaveOutcome {
  // An answer carrying the take as it was sent keeps the sent object, which is already checked and
  // written out for the unsaved check; a large take would otherwise be checked and written again.
  // The answer itself when it already holds the sent object: later reads know it as the take at its
  // revision.
  const asSent = answer.document === undefined || sameData(answer.document, sent);
  const snapshot = asSent && answer.document !== sent ? { ...answer, document: sent } : answer;
  const outcome: SaveOutcome = { snapshot, latest: answer.revision === answer.appliedRevision };
  const event = answer.event;
  if (event?.type === "fragment_update" && event.filePath !== undefined && event.code !== undefined) {
    outcome.fragment = { filePath: event.filePath, code: event.code };
  }
  return outcome;
}

/**
 * One poll of the take: `read` is given `held`, to compare its answer with the snapshot held when
 * the answer arrives. A save that lands while the read is out puts its own answer in place; the
 * read may have been answered before the save was written, so the save's answer stands and the
 * next poll looks again. Otherwise the stale read would show the take as changed elsewhere, and
 * refuse the next save, until that poll.
 */
export async function pollTake(
  held: () => TakeSnapshot | undefined,
  read: (held: () => TakeSnapshot | undefined) => Promise<TakeSnapshot>,
): Promise<TakeSnapshot> {
  const before = held();
  const answer = await read(held);
  const now = held();
  return now !== undefined && now !== before ? now : answer;
}

// Before an agent run.

export const busyBeforeRunError =
  "Wait for the current animation operation to finish before asking the agent.";
export const changedBeforeRunError =
  "The take changed elsewhere. Resolve your unsaved animation edits before asking the agent.";
export const supersededBeforeRunError =
  "Your animation was saved, but the take changed again. Load the latest version before asking the agent.";

export interface BeforeRunInputs {
  pause(): void;
  busy(): boolean;
  unsaved(): boolean;
  changedElsewhere(): boolean;
  /** Saves the take; fails with the save's message. */
  save(): Promise<SaveOutcome>;
}

export async function saveBeforeAgentRun(inputs: BeforeRunInputs): Promise<void> {
  inputs.pause();
  if (inputs.busy()) throw new Error(busyBeforeRunError);
  if (!inputs.unsaved()) return;
  if (inputs.changedElsewhere()) throw new Error(changedBeforeRunError);
  const outcome = await inputs.save();
  if (!outcome.latest) throw new Error(supersededBeforeRunError);
}

/**
 * The JSON text of a take, made once while the take is one of the last two asked for: the
 * working and the saved take, which after a save are often the same object.
 */
export function recentJsonTexts(): (value: unknown) => string {
  let recent: { value: unknown; text: string }[] = [];
  return (value) => {
    const hit = recent.find((entry) => entry.value === value);
    const entry = hit ?? { value, text: takeJsonText(value) };
    recent = [...recent.filter((other) => other !== entry).slice(-1), entry];
    return entry.text;
  };
}
