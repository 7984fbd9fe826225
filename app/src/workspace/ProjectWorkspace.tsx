// The project workspace: the header with the project's menus and the view switcher, and three
// resizable panes (the left tabs, the current view, the agent conversation and other side panes).
import { motion } from "motion/react";
import { useEffect } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";
import { transitions } from "../ui/motionPresets";
import { holdCardSlot } from "../ui/cardSlot";
import { sanitizeText } from "../ui/outsideText";
import { CentrePane } from "./CentrePane";
import { CodeLeaveGuard } from "./CodeLeaveGuard";
import { LeftPane } from "./LeftPane";
import { AnimatePanel, PreviewErrorLines } from "./LiveModeViews";
import { PaneBoundary } from "./PaneBoundary";
import { SidePane } from "./SidePane";
import { useWorkspace } from "./useWorkspace";
import { WorkspaceHeader } from "./WorkspaceHeader";

export function ProjectWorkspace({ id, initialPanel }: { id: string; initialPanel: string }) {
  const { workspace, pageError } = useWorkspace(id);
  const loaded = workspace.project;

  useEffect(() => {
    document.title = loaded ? `${sanitizeText(loaded.name || loaded.id)} · Quillmoor` : "Quillmoor";
  }, [loaded]);

  return (
    <motion.div
      className="flex h-screen flex-col bg-neutral-950 text-neutral-200"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1, transition: transitions.base }}
    >
      <PaneBoundary where="header">
        <WorkspaceHeader workspace={workspace} />
      </PaneBoundary>

      <PreviewErrorLines workspace={workspace} />
      {pageError && (
        <div role="alert" className="border-b border-neutral-800 px-3 py-1 text-xs text-rose-400">
          {pageError}
        </div>
      )}

      <Group orientation="horizontal" className="min-h-0 flex-1">
        <Panel defaultSize="18" minSize={12} className="flex min-h-0 flex-col">
          <LeftPane workspace={workspace} />
        </Panel>
        <Separator className="w-px bg-neutral-800 hover:bg-sky-500" />
        <Panel defaultSize="52" minSize={30} className="flex min-h-0 flex-col">
          <div className="min-h-0 flex-1">
            <CentrePane workspace={workspace} />
          </div>
          {/* In the flow below the view, so a card here covers none of its controls. */}
          <div ref={holdCardSlot} className="flex justify-end" />
        </Panel>
        <Separator className="w-px bg-neutral-800 hover:bg-sky-500" />
        <Panel defaultSize="30" minSize={20} className="flex min-h-0 flex-col">
          <SidePane workspace={workspace} initial={initialPanel} />
        </Panel>
      </Group>
      <PaneBoundary where="animate">
        <AnimatePanel workspace={workspace} />
      </PaneBoundary>
      <CodeLeaveGuard code={workspace.code} running={workspace.run.running} />
    </motion.div>
  );
}
