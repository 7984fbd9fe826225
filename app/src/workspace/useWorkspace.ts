// The project page's state: the project, the view, the code workspace and the agent run, the
// selection and replay they share, the page's error lines, and the actions its slots call.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useRef, useState } from "react";
import { api, type CodeSelection } from "../agent";
import { fileKeys } from "../agent/files";
import { projectKeys } from "../agent/projects";
import type { ReplaySnapshot } from "../code/CodePane";
import { useCodeWorkspace } from "../code/codeWorkspace";
import { previewUnavailableMessage, type PreviewTarget } from "../preview/PreviewPane";
import { projectInCloud } from "../runs/runOptions";
import { useAgentRun } from "../runs/useAgentRun";
import { isInstalling, templateKind } from "./projectKind";
import { useLeaveGuard } from "./useLeaveGuard";
import type { CompareRequest, Workspace, WorkspaceView } from "./workspace";

export interface WorkspaceState {
  workspace: Workspace;
  pageError: string | null;
  previewError: string | null;
}

export function useWorkspace(id: string): WorkspaceState {
  const client = useQueryClient();
  const project = useQuery({
    queryKey: projectKeys.project(id),
    queryFn: () => api.projects.get(id),
    refetchInterval: (query) => {
      const install = query.state.data?.install;
      return install && install !== "done" && install !== "failed" ? 2000 : false;
    },
  });

  const [view, setViewState] = useState<WorkspaceView>("code");
  const viewIntents = useRef(0);
  const setView = useCallback((next: WorkspaceView) => {
    viewIntents.current++;
    setViewState(next);
  }, []);
  const [compareRequest, setCompareRequest] = useState<CompareRequest | null>(null);
  const [selection, setSelection] = useState<CodeSelection | null>(null);
  const selectionRef = useRef(selection);
  useEffect(() => {
    selectionRef.current = selection;
  }, [selection]);
  const [replay, setReplay] = useState<ReplaySnapshot>(null);
  const [pageError, setPageError] = useState<string | null>(null);
  const [previewError, setPreviewError] = useState<string | null>(null);

  const loaded = project.data;
  const native = templateKind(loaded?.template) !== "web";
  const previewAddress: string | null = null;

  const code = useCodeWorkspace({
    projectId: id,
    setSelection,
    // A jump shows the code: Preview becomes Split, and it always counts as a view change.
    onJump: () => {
      viewIntents.current++;
      setViewState((current) => (current === "preview" ? "split" : current));
    },
  });
  const run = useAgentRun(id, code.onFragment, code.beforeStart);
  useLeaveGuard(id, code.unsaved, run.running);

  const markFilesStale = useCallback(() => {
    void client.invalidateQueries({ queryKey: fileKeys.files(id) });
    void client.invalidateQueries({ queryKey: fileKeys.fileTexts(id) });
  }, [client, id]);

  // Starting the preview raises the intent count so that an overtaken start changes nothing.
  const startPreview = (_target: PreviewTarget) => {
    viewIntents.current++;
    setPreviewError(previewUnavailableMessage);
  };

  const showPreview = (target: PreviewTarget) => {
    if (native || previewAddress) setView(target);
    else startPreview(target);
  };

  const ask = async (prompt: string) => {
    setPageError(null);
    try {
      await run.start(prompt);
    } catch (error) {
      setPageError(error instanceof Error ? error.message : String(error));
    }
  };

  const compare = async (prompt: string) => {
    await code.beforeStart();
    const taken = selectionRef.current;
    setCompareRequest({ prompt, selection: taken ?? undefined });
    if (selectionRef.current === taken) setSelection(null);
    setView("compare");
  };

  const clearSelection = (which?: CodeSelection | null) => {
    if (which === undefined) setSelection(null);
    else setSelection((current) => (current === which ? null : current));
  };

  const movedCloud = () => {
    setView("code");
    void run.reload();
    void client.invalidateQueries();
  };

  const workspace: Workspace = {
    id,
    project: loaded,
    native,
    installing: isInstalling(loaded),
    inCloud: projectInCloud(loaded),
    previewShown: !!previewAddress || native,
    view,
    setView,
    showPreview,
    code,
    run,
    replay,
    setReplay,
    selection,
    clearSelection,
    compareRequest,
    compare,
    ask,
    setPageError,
    markFilesStale,
    movedCloud,
  };
  return { workspace, pageError, previewError };
}
