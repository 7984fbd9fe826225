// The project page's state: the project, the view, the code workspace and the agent run, the
// selection and replay they share, the page's error lines, and the actions its slots call.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { api, type CodeSelection } from "../agent";
import { fileKeys } from "../agent/files";
import { projectKeys } from "../agent/projects";
import type { ReplaySnapshot } from "../code/CodePane";
import { useCodeWorkspace } from "../code/codeWorkspace";
import type { PreviewTarget } from "../preview/PreviewPane";
import { projectInCloud } from "../runs/runOptions";
import { useAgentRun } from "../runs/useAgentRun";
import { isInstalling, templateKind } from "./projectKind";
import { usePreviewState } from "./usePreviewState";
import type { CompareRequest, Workspace, WorkspaceView } from "./workspace";
import { messageOf } from "../ui/errorMessage";

export interface WorkspaceState {
  workspace: Workspace;
  pageError: string | null;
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
  const [reloadCount, setReloadCount] = useState(0);
  // Each rise draws at once: two file changes in one task still load the frame twice, once each.
  const reloadPreview = useCallback(() => flushSync(() => setReloadCount((count) => count + 1)), []);

  const loaded = project.data;
  const kind = templateKind(loaded?.template);
  const native = kind !== "web";

  const code = useCodeWorkspace({
    projectId: id,
    setSelection,
    reloadPreview,
    // A jump shows the code: Preview becomes Split, and it always counts as a view change.
    onJump: () => {
      viewIntents.current++;
      setViewState((current) => (current === "preview" ? "split" : current));
    },
  });
  const run = useAgentRun(id, code.onFragment, code.beforeStart);
  const preview = usePreviewState({
    projectId: id,
    native,
    view,
    setView,
    viewIntentsRef: viewIntents,
    reloadCount,
    reload: reloadPreview,
    code,
    running: run.running,
    setSelection,
  });

  const markFilesStale = useCallback(() => {
    void client.invalidateQueries({ queryKey: fileKeys.files(id) });
    void client.invalidateQueries({ queryKey: fileKeys.fileTexts(id) });
  }, [client, id]);

  // Native projects need no start; a running preview is shown again without asking the agent.
  const showPreview = (target: PreviewTarget) => {
    if (native || preview.address) setView(target);
    else preview.start(target);
  };

  const ask = async (prompt: string) => {
    setPageError(null);
    try {
      await run.start(prompt);
    } catch (error) {
      setPageError(messageOf(error));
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
    preview.clearAddress();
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
    kind,
    previewShown: !!preview.address || native,
    view,
    setView,
    showPreview,
    preview,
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
  return { workspace, pageError };
}
