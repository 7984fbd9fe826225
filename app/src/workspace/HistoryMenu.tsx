// The project's versions, one per run that changed files: what each changed, and putting the
// project back to one (which the agent records as a new version).
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { History } from "lucide-react";
import { useState } from "react";
import { api } from "../agent";
import { historyKeys, type ProjectVersion } from "../agent/history";
import { ageText, changeMark, countText } from "../runs/changeText";
import { Collapsible, Swap } from "../ui/motionPresets";
import { HeaderMenu, PanelHeader } from "./HeaderMenu";

export interface HistoryMenuProps {
  projectId: string;
  /** True while a run is running: nothing may be restored under it. */
  disabled: boolean;
  onRestored: () => void;
}

export function HistoryMenu(props: HistoryMenuProps) {
  return (
    <HeaderMenu
      icon={<History size={14} />}
      label=" History"
      title="Earlier versions of this project, one per run"
      panelClassName="w-[26rem]"
    >
      {(close) => <HistoryPanel {...props} onClose={close} />}
    </HeaderMenu>
  );
}

function HistoryPanel({
  projectId,
  disabled,
  onRestored,
  onClose,
}: HistoryMenuProps & { onClose: () => void }) {
  const queryClient = useQueryClient();
  const [confirming, setConfirming] = useState<string | null>(null);
  const [result, setResult] = useState<string | null>(null);
  const versions = useQuery({
    queryKey: historyKeys.history(projectId),
    queryFn: () => api.projects.history(projectId),
    refetchInterval: 10_000,
  });
  const restore = useMutation({
    mutationFn: (sha: string) => api.projects.restore(projectId, sha),
    onSuccess: ({ changed }, sha) => {
      setConfirming(null);
      setResult(
        changed
          ? `Restored to ${sha.slice(0, 7)}; recorded as a new version.`
          : "The project already matched that version.",
      );
      void queryClient.invalidateQueries({ queryKey: historyKeys.history(projectId), exact: true });
      if (changed) onRestored();
    },
    onError: (error) => {
      setConfirming(null);
      setResult(error.message);
    },
  });
  const list = versions.data ?? [];
  return (
    <>
      <PanelHeader onClose={onClose}>{`Versions · ${list.length}`}</PanelHeader>
      <Swap id={result ?? ""} as="p" className="text-neutral-300">
        {result}
      </Swap>
      {versions.isPending && <p className="text-neutral-500">Loading…</p>}
      {versions.isError && <p className="text-rose-400">{versions.error.message}</p>}
      {versions.isSuccess && list.length === 0 && (
        <p className="text-neutral-500">
          No versions yet. A version is recorded at the end of every run that changes files.
        </p>
      )}
      <ul className="max-h-80 overflow-auto">
        {list.map((version, index) => (
          <li key={version.sha} className="border-t border-neutral-800 py-1">
            <Collapsible summary={<VersionSummary version={version} />}>
              <VersionDetails
                projectId={projectId}
                version={version}
                current={index === 0}
                confirming={confirming === version.sha}
                runRunning={disabled}
                restoring={restore.isPending}
                onAsk={() => setConfirming(version.sha)}
                onKeep={() => setConfirming(null)}
                onRestore={() => restore.mutate(version.sha)}
              />
            </Collapsible>
          </li>
        ))}
      </ul>
    </>
  );
}

function VersionSummary({ version }: { version: ProjectVersion }) {
  return (
    <span className="flex min-w-0 flex-1 justify-between gap-2" title={version.message}>
      <span className="truncate text-neutral-200">{version.message.split("\n", 1)[0]}</span>
      <span className="shrink-0 text-neutral-500">
        {`${ageText(version.at, { days: true })} · ${countText(version.files, "file")}`}
      </span>
    </span>
  );
}

function VersionDetails({
  projectId,
  version,
  current,
  confirming,
  runRunning,
  restoring,
  onAsk,
  onKeep,
  onRestore,
}: {
  projectId: string;
  version: ProjectVersion;
  current: boolean;
  confirming: boolean;
  runRunning: boolean;
  restoring: boolean;
  onAsk: () => void;
  onKeep: () => void;
  onRestore: () => void;
}) {
  const changes = useQuery({
    queryKey: historyKeys.changes(projectId, version.sha),
    queryFn: () => api.projects.historyChanges(projectId, version.sha),
    staleTime: Infinity,
  });
  const facts = [version.sha.slice(0, 7), version.engine, new Date(version.at).toLocaleString()];
  return (
    <div className="mt-1 space-y-1 pl-4">
      <p className="text-neutral-500">{facts.filter(Boolean).join(" · ")}</p>
      <ul className="max-h-32 overflow-auto font-mono text-neutral-300">
        {changes.data
          ? changes.data.map((change) => (
              <li key={change.path}>{`${changeMark(change.kind)} ${change.path}`}</li>
            ))
          : changes.isPending && <li>…</li>}
      </ul>
      {current ? (
        <p className="text-neutral-400">This is the current version.</p>
      ) : confirming ? (
        <div>
          <p className="text-neutral-300">
            Put every file back to this version? Later versions stay in the history.
          </p>
          <div className="mt-1 flex gap-2">
            <button
              type="button"
              disabled={restoring}
              onClick={onRestore}
              className="rounded bg-amber-700 px-1.5 py-0.5 text-white disabled:opacity-50"
            >
              {restoring ? "Restoring…" : "Restore"}
            </button>
            <button
              type="button"
              disabled={restoring}
              onClick={onKeep}
              className="rounded border border-neutral-700 px-1.5 py-0.5 disabled:opacity-50"
            >
              Keep current
            </button>
          </div>
        </div>
      ) : (
        <button
          type="button"
          disabled={runRunning}
          title={
            runRunning
              ? "Wait for the run to finish"
              : "Make the files what they were at this version (recorded as a new version)"
          }
          onClick={onAsk}
          className="rounded border border-neutral-700 px-1.5 py-0.5 disabled:opacity-50"
        >
          Restore this version
        </button>
      )}
    </div>
  );
}
