// The Animate panel: chooses the take file, reads it and watches it, and opens a take editor for it.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { useMemo, useState } from "react";
import type { RefObject } from "react";
import { api } from "../../agent";
import { isTakeAtRevision, motionKeys, type TakeSnapshot } from "../../agent/motion";
import { confirmAction } from "../../shell/dialogs";
import { MotionTakeEditor } from "./MotionTakeEditor";
import { buttonClass, fieldClass } from "./styles";
import { initialEditorState, pollTake, takePollInterval } from "./takeState";
import { messageOf } from "../../ui/errorMessage";

export interface MotionEditorProps {
  projectId: string;
  frame: RefObject<HTMLIFrameElement | null>;
  running: boolean;
  onFragment: (path: string, text: string) => void;
  onRegisterBeforeRun: (step: (() => Promise<void>) | null) => void;
  select: string | null;
}

export const defaultTakePath = "film.motion.json";
export const openTakeQuestion =
  "Open this take? Unsaved animation edits in the current take will be discarded.";

interface FirstAnswer {
  projectId: string;
  path: string;
  snapshot: TakeSnapshot;
}

export function MotionEditor(props: MotionEditorProps) {
  const { projectId } = props;
  const client = useQueryClient();
  const [path, setPath] = useState(defaultTakePath);
  const [typed, setTyped] = useState(defaultTakePath);
  const takeKey = motionKeys.document(projectId, path);
  const take = useQuery({
    queryKey: takeKey,
    // An unchanged answer keeps the snapshot the editor already has.
    queryFn: () =>
      pollTake(
        () => client.getQueryData<TakeSnapshot>(takeKey),
        (held) => api.motion.read(projectId, path, held),
      ),
    refetchInterval: takePollInterval,
    // A poll is compared by revision only; copying a large take into the old answer costs more.
    structuralSharing: false,
  });

  // The take editor starts from the first answer for this take and hears later ones as the latest.
  // A superseded save's answer, still held from an editor closed since, is not the take: the read
  // that follows the opening is.
  const [first, setFirst] = useState<FirstAnswer | null>(null);
  const current = first !== null && first.projectId === projectId && first.path === path ? first : null;
  if (current === null && take.data !== undefined && isTakeAtRevision(take.data))
    setFirst({ projectId, path, snapshot: take.data });

  const opened = useMemo(() => {
    if (current === null) return null;
    try {
      return { state: initialEditorState(current.snapshot), error: null };
    } catch (error) {
      return { state: null, error: messageOf(error) };
    }
  }, [current]);

  // A retry forgets the answer that failed, so only a fresh one opens the editor.
  const retry = () => {
    setFirst(null);
    void client.resetQueries({ queryKey: takeKey });
  };

  const openTake = async () => {
    if (!(await confirmAction(openTakeQuestion))) return;
    setFirst(null);
    setPath(typed);
  };

  const canOpen = typed !== path && typed.endsWith(".motion.json");
  const failure = opened?.error ?? (current === null && take.error ? messageOf(take.error) : null);

  return (
    <section
      aria-label="Animation editor"
      className="flex min-h-0 flex-col border-t border-neutral-800 text-xs"
    >
      <header className="flex items-center gap-2 px-3 py-2">
        <h2 className="text-sm font-semibold text-neutral-100">Animation</h2>
        <label className="flex items-center gap-1 text-neutral-400">
          Take{" "}
          <input
            aria-label="Animation file"
            className={fieldClass}
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
          />
        </label>
        <button type="button" className={buttonClass} disabled={!canOpen} onClick={() => void openTake()}>
          Open take
        </button>
      </header>
      {failure !== null ? (
        <div role="alert" className="flex items-center gap-2 px-3 py-2 text-amber-400">
          {failure}
          <button type="button" className={buttonClass} onClick={retry}>
            Retry
          </button>
        </div>
      ) : opened?.state ? (
        <MotionTakeEditor
          key={`${projectId}\n${path}`}
          {...props}
          path={path}
          initial={opened.state}
          latest={take.data}
        />
      ) : (
        <p role="status" className="px-3 py-2 text-neutral-400">
          Loading animation…
        </p>
      )}
    </section>
  );
}
