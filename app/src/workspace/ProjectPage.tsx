// The project workspace: header with the project's menus and the view switcher, and three
// resizable panes (files, code or comparison, the agent conversation).
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Link, useBlocker, useParams, useSearch } from "@tanstack/react-router";
import { ArrowLeft, CodeXml, Columns3, Eye, Rows2 } from "lucide-react";
import { motion } from "motion/react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";
import { isTemplateId, templateCatalog } from "../catalogs/templates";
import { ProjectSkillsPanel } from "../catalogs/ProjectSkillsPanel";
import { api, type Project } from "../agent";
import { fileKeys } from "../agent/files";
import { projectKeys } from "../agent/projects";
import { usageKeys } from "../agent/usage";
import { FeedbackButton, SurveyButton } from "../survey/FeedbackSurvey";
import { Reveal, SelectionHighlight, transitions } from "../ui/motionPresets";
import { PublishMenu } from "./PublishMenu";
import { CapturesPanel } from "../preview/CapturesPanel";
import { CloudMenu } from "../settings/CloudMenu";
import { useHoldCloseGuard } from "../shell/closeGuard";
import { confirmAction } from "../shell/dialogs";
import { AgentPanel } from "../runs/AgentPanel";
import { AssetsPanel } from "./AssetsPanel";
import { CodeFileList, CodePane } from "../code/CodePane";
import { useCodeWorkspace } from "../code/codeWorkspace";
import { CompareArms } from "../runs/CompareArms";
import { HistoryMenu } from "./HistoryMenu";
import { PreviewPane, previewUnavailableMessage, type PreviewTarget } from "../preview/PreviewPane";
import { GitHubMenu, WorldsMenu } from "./ProjectMenus";
import { ProjectMemoryPanel } from "../runs/projectMemory";
import { projectInCloud } from "../runs/runOptions";
import type { CodeSelection } from "../agent/runs";
import { useAgentRun } from "../runs/useAgentRun";

export type WorkspaceView = "code" | "split" | "compare" | "preview";
type LeftTab = "files" | "assets" | "captures";
type RightTab = "agent" | "skills";

export const leaveMessage = "Leave this project and discard your unsaved code edits?";

function isInstalling(project: Project | undefined): boolean {
  return !project || project.install === "pending" || project.install === "running";
}

export function templateKind(template: string | undefined): string {
  return (template && isTemplateId(template) && templateCatalog.get(template)?.kind) || "web";
}

/** Route component of `/projects/$id`: a new workspace for every project id. */
export function ProjectPage() {
  const { id } = useParams({ strict: false }) as { id?: string };
  const search = useSearch({ strict: false }) as { panel?: unknown };
  if (!id) return null;
  return <ProjectWorkspace key={id} id={id} initialPanel={search.panel === "skills" ? "skills" : "agent"} />;
}

export default ProjectPage;

function TabButton({
  active,
  onClick,
  children,
}: {
  active: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      role="tab"
      aria-selected={active}
      onClick={onClick}
      className={`rounded px-2 py-0.5 text-xs ${active ? "bg-neutral-800 text-neutral-100" : "text-neutral-500 hover:text-neutral-200"}`}
    >
      {children}
    </button>
  );
}

export function ProjectWorkspace({ id, initialPanel }: { id: string; initialPanel: RightTab }) {
  const client = useQueryClient();
  const project = useQuery({
    queryKey: projectKeys.project(id),
    queryFn: () => api.projects.get(id),
    refetchInterval: (query) => {
      const install = query.state.data?.install;
      return install && install !== "done" && install !== "failed" ? 2000 : false;
    },
  });
  const usage = useQuery({
    queryKey: usageKeys.usage(id),
    queryFn: () => api.usage(id),
    refetchInterval: 15_000,
  });
  const reinstall = useMutation({
    mutationFn: () => api.projects.reinstall(id),
    onSuccess: () => client.invalidateQueries({ queryKey: projectKeys.project(id) }),
  });

  const [view, setViewState] = useState<WorkspaceView>("code");
  const viewIntents = useRef(0);
  const setView = useCallback((next: WorkspaceView) => {
    viewIntents.current++;
    setViewState(next);
  }, []);
  const [leftTab, setLeftTab] = useState<LeftTab>("files");
  const [rightTab, setRightTab] = useState<RightTab>(initialPanel);
  const [compareRequest, setCompareRequest] = useState<{ prompt: string; selection?: CodeSelection } | null>(
    null,
  );
  const [selection, setSelection] = useState<CodeSelection | null>(null);
  const selectionRef = useRef(selection);
  useEffect(() => {
    selectionRef.current = selection;
  }, [selection]);
  const [replay, setReplay] = useState<Record<string, string> | null>(null);
  const [pageError, setPageError] = useState<string | null>(null);
  const [previewError, setPreviewError] = useState<string | null>(null);

  const loaded = project.data;
  const installing = isInstalling(loaded);
  const native = templateKind(loaded?.template) !== "web";
  const inCloud = projectInCloud(loaded);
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

  const unsaved = code.unsaved;
  useHoldCloseGuard(unsaved || run.running);
  const unsavedRef = useRef(unsaved);
  useEffect(() => {
    unsavedRef.current = unsaved;
  }, [unsaved]);
  useBlocker({
    shouldBlockFn: async ({ next }) => {
      if (!unsavedRef.current) return false;
      if (next.pathname === `/projects/${id}` || next.pathname === `/projects/${encodeURIComponent(id)}`)
        return false;
      return !(await confirmAction(leaveMessage));
    },
    enableBeforeUnload: () => unsavedRef.current,
  });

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

  const runCount = usage.data?.runs.length ?? 0;

  const viewButtons: {
    view: WorkspaceView;
    label: string;
    icon: ReactNode;
    title?: string;
    preview?: PreviewTarget;
  }[] = [
    { view: "code", label: " Code", icon: <CodeXml size={14} /> },
    {
      view: "split",
      label: " Split",
      icon: <Rows2 size={14} />,
      title: "Code and preview together. Alt/Option-drag a number to scrub it live.",
      preview: "split",
    },
    {
      view: "compare",
      label: " Compare",
      icon: <Columns3 size={14} />,
      title: "Variant grid: arms of this project running side by side",
    },
    { view: "preview", label: " Preview", icon: <Eye size={14} />, preview: "preview" },
  ];

  let centre: ReactNode;
  let centreKey: string;
  if (view === "compare") {
    centreKey = "compare";
    centre = (
      <CompareArms
        projectId={id}
        prompt={compareRequest?.prompt ?? null}
        selection={compareRequest?.selection}
        onOpenRun={(runId) => void run.open(runId)}
        onAdopted={markFilesStale}
      />
    );
  } else if ((view === "split" || view === "preview") && (previewAddress || native)) {
    centreKey = "preview";
    centre =
      view === "split" ? (
        <Group orientation="vertical">
          <Panel defaultSize="50" minSize={20}>
            <CodePane code={code} replay={replay} onError={setPageError} view={view} />
          </Panel>
          <Separator className="h-px bg-neutral-800 hover:bg-sky-500" />
          <Panel defaultSize="50" minSize={20}>
            <PreviewPane projectId={id} />
          </Panel>
        </Group>
      ) : (
        <PreviewPane projectId={id} />
      );
  } else {
    centreKey = "code";
    centre = <CodePane code={code} replay={replay} onError={setPageError} view={view} />;
  }

  useEffect(() => {
    document.title = loaded ? `${loaded.name} · Quillmoor` : "Quillmoor";
  }, [loaded]);

  return (
    <motion.div
      className="flex h-screen flex-col bg-neutral-950 text-neutral-200"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1, transition: transitions.base }}
    >
      <header className="flex flex-wrap items-center gap-3 border-b border-neutral-800 px-3 py-2 text-sm">
        <Link to="/" aria-label="Back to projects" className="text-neutral-400 hover:text-neutral-100">
          <ArrowLeft size={16} />
        </Link>
        <h1 className="font-medium text-neutral-100">{loaded?.name ?? "…"}</h1>
        {loaded && <PublishMenu project={loaded} native={native} />}
        {!native && (
          <CloudMenu
            projectId={id}
            cloud={loaded?.cloud}
            onMoved={() => {
              setView("code");
              void run.reload();
              void client.invalidateQueries();
            }}
          />
        )}
        {loaded && <GitHubMenu project={loaded} running={run.running} />}
        <WorldsMenu projectId={id} running={run.running} onAsk={(prompt) => void ask(prompt)} />
        <HistoryMenu
          projectId={id}
          disabled={run.running}
          onRestored={() => {
            markFilesStale();
          }}
        />
        <span className="font-mono text-xs text-neutral-500">
          {loaded?.template}
          {installing && " · installing packages…"}
          {loaded?.install === "failed" && (
            <>
              {" · "}
              <span className="text-amber-400" title={loaded.installError}>
                packages failed to install
              </span>{" "}
              <button
                type="button"
                className="underline"
                disabled={reinstall.isPending}
                onClick={() => reinstall.mutate()}
              >
                Install packages again
              </button>
            </>
          )}
        </span>
        {runCount > 0 && (
          <span className="font-mono text-xs text-neutral-500" title="Cost of every run in this project">
            {`$${usage.data!.total.costUsd.toFixed(2)} · ${runCount} runs`}
          </span>
        )}
        <span className="ml-auto flex items-center gap-2">
          <FeedbackButton />
          <SurveyButton />
        </span>
        <div
          role="group"
          aria-label="View"
          className="relative isolate flex rounded border border-neutral-700 p-0.5"
        >
          {viewButtons.map((button) => {
            const previewing = button.preview !== undefined;
            return (
              <button
                key={button.view}
                type="button"
                aria-pressed={view === button.view}
                title={button.title}
                disabled={previewing && installing}
                className="relative flex items-center gap-1 rounded px-2 py-0.5 text-xs text-neutral-300 disabled:opacity-40 aria-pressed:text-neutral-100"
                onClick={() => (button.preview ? showPreview(button.preview) : setView(button.view))}
              >
                <SelectionHighlight group="view" value={button.view} selected={view === button.view} />
                {button.icon}
                {button.label}
              </button>
            );
          })}
        </div>
      </header>

      <Reveal className="border-b border-neutral-800 px-3 py-1 text-xs text-amber-400">{previewError}</Reveal>
      {pageError && (
        <div role="alert" className="border-b border-neutral-800 px-3 py-1 text-xs text-rose-400">
          {pageError}
        </div>
      )}

      <Group orientation="horizontal" className="min-h-0 flex-1">
        <Panel defaultSize="18" minSize={12} className="flex min-h-0 flex-col">
          <div
            role="tablist"
            className="sticky top-0 flex gap-1 border-b border-neutral-800 bg-neutral-950 px-2 py-1.5"
          >
            <TabButton active={leftTab === "files"} onClick={() => setLeftTab("files")}>
              Files
            </TabButton>
            <TabButton active={leftTab === "assets"} onClick={() => setLeftTab("assets")}>
              Assets
            </TabButton>
            <TabButton active={leftTab === "captures"} onClick={() => setLeftTab("captures")}>
              Captures
            </TabButton>
          </div>
          <div className="min-h-0 flex-1 overflow-auto">
            {leftTab === "assets" ? (
              <AssetsPanel projectId={id} />
            ) : leftTab === "captures" && loaded ? (
              <CapturesPanel project={loaded} />
            ) : (
              <>
                <CodeFileList code={code} replay={replay} />
                <ProjectMemoryPanel id={id} />
              </>
            )}
          </div>
        </Panel>
        <Separator className="w-px bg-neutral-800 hover:bg-sky-500" />
        <Panel defaultSize="52" minSize={30} className="min-h-0">
          <motion.div
            key={centreKey}
            className="h-full"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1, transition: transitions.base }}
          >
            {centre}
          </motion.div>
        </Panel>
        <Separator className="w-px bg-neutral-800 hover:bg-sky-500" />
        <Panel defaultSize="30" minSize={20} className="flex min-h-0 flex-col">
          <div role="tablist" className="flex gap-1 border-b border-neutral-800 px-2 py-1.5">
            <TabButton active={rightTab === "agent"} onClick={() => setRightTab("agent")}>
              Agent
            </TabButton>
            <TabButton active={rightTab === "skills"} onClick={() => setRightTab("skills")}>
              Skills
            </TabButton>
          </div>
          <div className="min-h-0 flex-1" hidden={rightTab !== "agent"}>
            <AgentPanel
              run={run}
              projectId={id}
              inCloud={inCloud}
              installing={installing}
              onSnapshot={setReplay}
              onCompare={compare}
              selection={selection}
              onClearSelection={clearSelection}
              onReverted={markFilesStale}
            />
          </div>
          {rightTab === "skills" && (
            <div className="min-h-0 flex-1 overflow-auto">
              <ProjectSkillsPanel projectId={id} />
            </div>
          )}
        </Panel>
      </Group>
    </motion.div>
  );
}
