// The project page's slot table: its left tabs, header menus, view modes and right-hand panes. A
// subsystem adds its entry here and keeps everything else in its own folder.
import { CodeXml, Columns3, Eye, Rows2 } from "lucide-react";
import { Group, Panel, Separator } from "react-resizable-panels";
import { ProjectSkillsPanel } from "../catalogs/project-skills";
import { CodeFileList, CodePane } from "../code/CodePane";
import { CapturesPanel } from "../preview/CapturesPanel";
import { DesignPanel } from "../preview/design/DesignPanel";
import { PreviewPane } from "../preview/PreviewPane";
import { AgentPanel } from "../runs/AgentPanel";
import { CompareArms } from "../runs/CompareArms";
import { AssetsPanel } from "../runs/assets/AssetsPanel";
import { ProjectMemoryPanel } from "../runs/projectMemory";
import { CloudMenu } from "../settings/CloudMenu";
import { HistoryMenu } from "./HistoryMenu";
import { GitHubMenu } from "./GitHubMenu";
import { PublishMenu } from "./lentPieces";
import { WorldsMenu } from "./WorldsMenu";
import type {
  HeaderMenuSlot,
  LeftTabSlot,
  LeftTakeoverSlot,
  SidePaneSlot,
  ViewModeSlot,
  Workspace,
} from "./workspace";

export const leftTakeovers: readonly LeftTakeoverSlot[] = [
  {
    id: "design",
    active: ({ preview }) => preview.designerActive,
    render: ({ preview, ask }) => (
      <DesignPanel
        design={preview.designer}
        onClose={preview.closeDesign}
        onAsk={(prompt) => void ask(prompt)}
      />
    ),
  },
];

export const leftTabs: readonly LeftTabSlot[] = [
  {
    id: "files",
    label: "Files",
    render: ({ id, code, replay }) => (
      <>
        <CodeFileList code={code} replay={replay} />
        <ProjectMemoryPanel id={id} />
      </>
    ),
  },
  { id: "assets", label: "Assets", render: ({ id }) => <AssetsPanel projectId={id} /> },
  {
    id: "captures",
    label: "Captures",
    render: ({ project }) => (project ? <CapturesPanel project={project} /> : null),
  },
];

export const headerMenus: readonly HeaderMenuSlot[] = [
  {
    id: "publish",
    render: ({ project, native }) => project && <PublishMenu project={project} native={native} />,
  },
  {
    id: "cloud",
    render: ({ id, project, native, movedCloud }) =>
      project && !native && <CloudMenu projectId={id} cloud={project?.cloud} onMoved={movedCloud} />,
  },
  {
    id: "github",
    render: ({ project, run }) => project && <GitHubMenu project={project} running={run.running} />,
  },
  {
    id: "worlds",
    render: ({ id, run, ask }) => (
      <WorldsMenu projectId={id} running={run.running} onAsk={(prompt) => void ask(prompt)} />
    ),
  },
  {
    id: "history",
    render: ({ id, run, markFilesStale, preview }) => (
      <HistoryMenu
        projectId={id}
        disabled={run.running}
        onRestored={() => {
          markFilesStale();
          preview.reload();
        }}
      />
    ),
  },
];

function codePane({ code, replay, setPageError, view, preview }: Workspace) {
  return (
    <CodePane code={code} replay={replay} onError={setPageError} view={view} previewFrame={preview.frame} />
  );
}

function previewPane(workspace: Workspace) {
  const { id, project, kind, installing, inCloud, preview, code, markFilesStale } = workspace;
  return (
    <PreviewPane
      projectId={id}
      project={project}
      kind={kind}
      installing={installing}
      inCloud={inCloud}
      address={preview.address}
      reloadCount={preview.reloadCount}
      glasses={preview.glasses}
      frame={preview.frameRef}
      setFrame={preview.setFrame}
      fixtures={preview.fixtures}
      onSaved={markFilesStale}
      sceneOpen={preview.sceneOpen}
      onToggleScene={preview.toggleScene}
      selectedSceneId={preview.selectedSceneId}
      onSelectNode={preview.selectSceneNode}
      designer={preview.designerActive ? preview.designer : null}
      onShowCode={(location) => code.jumpTo(location)}
      onAnimate={preview.openAnimateWith}
    />
  );
}

/**
 * Split and Preview share one layout, so switching between them keeps the preview's frame (and
 * what the preview holds) instead of loading it again.
 */
function previewLayout(workspace: Workspace, withCode: boolean) {
  return (
    <Group orientation="vertical">
      {withCode && (
        <Panel key="code" id="code" defaultSize="50" minSize={20}>
          {codePane(workspace)}
        </Panel>
      )}
      {withCode && <Separator key="separator" className="h-px bg-neutral-800 hover:bg-sky-500" />}
      <Panel key="preview" id="preview" defaultSize="50" minSize={20}>
        {previewPane(workspace)}
      </Panel>
    </Group>
  );
}

export const viewModes: readonly ViewModeSlot[] = [
  {
    view: "code",
    label: " Code",
    icon: <CodeXml size={14} />,
    centre: (workspace) => ({ key: "code", content: codePane(workspace) }),
  },
  {
    view: "split",
    label: " Split",
    icon: <Rows2 size={14} />,
    title: "Code and preview together. Alt/Option-drag a number to scrub it live.",
    preview: "split",
    centre: (workspace) =>
      workspace.previewShown ? { key: "preview", content: previewLayout(workspace, true) } : null,
  },
  {
    view: "compare",
    label: " Compare",
    icon: <Columns3 size={14} />,
    title: "Variant grid: arms of this project running side by side",
    centre: ({ id, compareRequest, run, markFilesStale }) => ({
      key: "compare",
      content: (
        <CompareArms
          projectId={id}
          prompt={compareRequest?.prompt ?? null}
          selection={compareRequest?.selection}
          onOpenRun={(runId) => void run.open(runId)}
          onAdopted={markFilesStale}
        />
      ),
    }),
  },
  {
    view: "preview",
    label: " Preview",
    icon: <Eye size={14} />,
    preview: "preview",
    startingLabel: "starting…",
    centre: (workspace) =>
      workspace.previewShown ? { key: "preview", content: previewLayout(workspace, false) } : null,
  },
];

export const sidePanes: readonly SidePaneSlot[] = [
  {
    id: "agent",
    label: "Agent",
    keepMounted: true,
    className: "min-h-0 flex-1",
    render: (workspace) => (
      <AgentPanel
        run={workspace.run}
        projectId={workspace.id}
        inCloud={workspace.inCloud}
        installing={workspace.installing}
        onSnapshot={workspace.setReplay}
        onCompare={workspace.compare}
        selection={workspace.selection}
        onClearSelection={workspace.clearSelection}
        onReverted={() => {
          workspace.markFilesStale();
          workspace.preview.reload();
        }}
      />
    ),
  },
  {
    id: "skills",
    label: "Skills",
    className: "min-h-0 flex-1 overflow-auto",
    render: ({ id }) => <ProjectSkillsPanel projectId={id} />,
  },
];
