// One open take: its state, the derived flags every tool locks on, saving, the before-run step and
// the guards that keep unsaved edits from being lost.
import { useQueryClient } from "@tanstack/react-query";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
} from "react";
import { api } from "../../agent";
import { isTakeAtRevision, motionKeys, type TakeRevision, type TakeSnapshot } from "../../agent/motion";
import type { RunEvent } from "../../agent/runs";
import { useCloseGuardState } from "../../shell/closeGuard";
import { confirmAction } from "../../shell/dialogs";
import { useLeaveGuard } from "../../workspace/useLeaveGuard";
import { saveBeforeExport } from "./saveBeforeExport";
import { takeJson } from "./takeJson";
import {
  isBusy,
  isChangedElsewhere,
  pendingSaveFor,
  playbackFrame,
  playheadAt,
  recentJsonTexts,
  saveBeforeAgentRun,
  settleSave,
  supersededSaveError,
  takeApply,
  type MotionEditorAction,
  type MotionEditorState,
  type PendingSave,
  type SaveOutcome,
} from "./takeState";
import { createTakeStore, type Playhead, type TakeStore, type TakeView } from "./takeStore";
import { messageOf } from "../../ui/errorMessage";

export const animationLeaveMessage = "Leave this project and discard your unsaved animation edits?";
export const loadLatestQuestion = "Discard your unsaved edits and load the latest saved take?";

export interface TakeEditorInputs {
  projectId: string;
  path: string;
  initial: MotionEditorState;
  latest: TakeSnapshot | undefined;
  running: boolean;
  onFragment: (path: string, text: string) => void;
  onRegisterBeforeRun: (step: (() => Promise<void>) | null) => void;
  /** Hears each frame playback reaches, before the editor draws it. */
  onPlaybackFrame?: (frame: number) => void;
}

export interface TakeEditor {
  /** The state without the playhead, which `playhead` gives. */
  state: TakeView;
  playhead: Playhead;
  dispatch: (action: MotionEditorAction) => void;
  unsaved: boolean;
  changedElsewhere: boolean;
  busy: boolean;
  locked: boolean;
  saving: boolean;
  binding: boolean;
  exporting: boolean;
  setExporting: (exporting: boolean) => void;
  save: () => Promise<SaveOutcome | null>;
  loadLatest: () => Promise<void>;
  /** Hands the file changes of an answer to the project page. */
  passEvents: (events: readonly (RunEvent | undefined)[]) => void;
  /** Runs an object binding; busy while it runs. */
  bind: (source: string, signature: string) => Promise<string | undefined>;
  play: (range: { start: number; end: number; loop: boolean }) => void;
  /** Runs an export step on the saved take, saving it first when needed. */
  exportSaved: <T>(step: (revision: TakeRevision) => Promise<T>) => Promise<T>;
}

export function useTakeEditor(inputs: TakeEditorInputs): TakeEditor {
  const { projectId, path, latest, running, onFragment, onRegisterBeforeRun } = inputs;
  const client = useQueryClient();
  const [store] = useState(() => createTakeStore(inputs.initial));
  const state = useSyncExternalStore(store.subscribe, store.view);
  const dispatch = store.dispatch;
  const [actor] = useState(() => `desktop-${crypto.randomUUID()}`);
  const [saving, setSaving] = useState(false);
  const [binding, setBinding] = useState(false);
  const [exporting, setExporting] = useState(false);
  const { installing } = useCloseGuardState();
  const pending = useRef<PendingSave | null>(null);

  const [jsonText] = useState(recentJsonTexts);
  const documentText = useMemo(() => jsonText(state.document), [jsonText, state.document]);
  const savedText = useMemo(() => jsonText(state.saved), [jsonText, state.saved]);
  const unsaved = documentText !== savedText;
  const changedElsewhere = isChangedElsewhere(latest, state.revision);
  const busy = isBusy({ running, saving, binding, exporting, installing });
  const locked = busy || changedElsewhere;

  // The export itself reports busy before it saves, so only the other operations block its save.
  const blockedForExport =
    changedElsewhere || isBusy({ running, saving, binding, exporting: false, installing });
  const live = useRef({ state, documentText, unsaved, changedElsewhere, busy, blockedForExport });
  useLayoutEffect(() => {
    live.current = { state, documentText, unsaved, changedElsewhere, busy, blockedForExport };
  });

  const passEvents = useCallback(
    (events: readonly (RunEvent | undefined)[]) => {
      for (const event of events) {
        if (event?.type === "fragment_update" && event.filePath !== undefined && event.code !== undefined) {
          onFragment(event.filePath, event.code);
        }
      }
    },
    [onFragment],
  );

  const saveNow = useCallback(async (): Promise<SaveOutcome> => {
    const { state: now, documentText: text } = live.current;
    const { document, revision } = now;
    pending.current = pendingSaveFor(pending.current, path, revision, text, () => crypto.randomUUID());
    live.current.busy = true;
    setSaving(true);
    try {
      const answer = await api.motion.apply(
        projectId,
        takeApply({ actor, path, revision, document }, pending.current.requestId),
        takeJson(document, text),
      );
      const outcome = settleSave(answer, document);
      client.setQueryData(motionKeys.document(projectId, path), outcome.snapshot);
      if (outcome.latest) {
        dispatch({ type: "saved", snapshot: outcome.snapshot });
        pending.current = null;
      } else {
        dispatch({ type: "error", message: supersededSaveError });
      }
      if (outcome.fragment) onFragment(outcome.fragment.filePath, outcome.fragment.code);
      void client.invalidateQueries({ queryKey: motionKeys.history(projectId, path) });
      return outcome;
    } catch (error) {
      dispatch({ type: "error", message: messageOf(error) });
      throw error;
    } finally {
      setSaving(false);
    }
  }, [actor, client, dispatch, onFragment, path, projectId]);

  const save = useCallback(async () => {
    const now = live.current;
    if (now.busy || now.changedElsewhere || !now.unsaved) return null;
    return saveNow().catch(() => null);
  }, [saveNow]);

  const beforeRun = useCallback(
    () =>
      saveBeforeAgentRun({
        pause: () => dispatch({ type: "pause" }),
        busy: () => live.current.busy,
        unsaved: () => live.current.unsaved,
        changedElsewhere: () => live.current.changedElsewhere,
        save: saveNow,
      }),
    [dispatch, saveNow],
  );

  const exportSaved = useCallback(
    <T>(step: (revision: TakeRevision) => Promise<T>) => {
      const now = live.current;
      return saveBeforeExport({
        dirty: now.unsaved,
        revision: now.state.revision,
        blocked: now.blockedForExport,
        save: async () => (await saveNow()).snapshot,
        exportArtifact: step,
      });
    },
    [saveNow],
  );

  useEffect(() => {
    onRegisterBeforeRun(beforeRun);
    return () => onRegisterBeforeRun(null);
  }, [beforeRun, onRegisterBeforeRun]);

  useLeaveGuard(projectId, unsaved, saving || binding || exporting, animationLeaveMessage);

  const loadLatest = useCallback(async () => {
    if (latest === undefined) return;
    if (live.current.unsaved && !(await confirmAction(loadLatestQuestion))) return;
    let snapshot = latest;
    // A superseded save's answer holds this editor's take under the other editor's revision:
    // loading it and saving again would write over the other editor's take.
    if (!isTakeAtRevision(latest)) {
      try {
        snapshot = await api.motion.read(projectId, path);
      } catch (error) {
        dispatch({ type: "error", message: messageOf(error) });
        return;
      }
      client.setQueryData(motionKeys.document(projectId, path), snapshot);
    }
    pending.current = null;
    dispatch({ type: "reload", snapshot });
  }, [client, dispatch, latest, path, projectId]);

  const bind = useCallback(
    async (source: string, signature: string) => {
      setBinding(true);
      try {
        const answer = await api.motion.bind(projectId, source, signature);
        passEvents([answer.event]);
        return answer.id;
      } catch (error) {
        dispatch({ type: "error", message: messageOf(error) });
        return undefined;
      } finally {
        setBinding(false);
      }
    },
    [dispatch, passEvents, projectId],
  );

  const play = useCallback(
    (range: { start: number; end: number; loop: boolean }) =>
      dispatch({ type: "play", now: performance.now(), range }),
    [dispatch],
  );

  const onPlaybackFrame = useRef(inputs.onPlaybackFrame);
  useLayoutEffect(() => {
    onPlaybackFrame.current = inputs.onPlaybackFrame;
  });
  usePlaybackClock(state, store, onPlaybackFrame);

  useEffect(() => {
    if (exporting) dispatch({ type: "pause" });
  }, [dispatch, exporting]);

  return {
    state,
    playhead: store,
    dispatch,
    unsaved,
    changedElsewhere,
    busy,
    locked,
    saving,
    binding,
    exporting,
    setExporting,
    save,
    loadLatest,
    passEvents,
    bind,
    play,
    exportSaved,
  };
}

/** Advances playback on every display frame while it runs, with nothing made anew per frame. */
function usePlaybackClock(
  state: TakeView,
  store: TakeStore,
  onFrame: { current: ((frame: number) => void) | undefined },
) {
  const { playback, document } = state;
  useEffect(() => {
    if (playback === null) return;
    let handle = 0;
    let last = NaN;
    const tick = { type: "tick" as const, frame: 0 };
    const step = () => {
      const frame = playbackFrame(playback, document, performance.now());
      const reached = Number.isFinite(frame) ? playheadAt(playback, frame) : NaN;
      if (!Number.isNaN(reached) && reached !== last) onFrame.current?.(reached);
      last = reached;
      tick.frame = frame;
      store.dispatch(tick);
      handle = requestAnimationFrame(step);
    };
    handle = requestAnimationFrame(step);
    return () => cancelAnimationFrame(handle);
  }, [playback, document, store, onFrame]);
}
