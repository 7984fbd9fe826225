// The project page's header: the way back, the project's name, the menus from the slot table, the
// install state and cost, the feedback buttons, then the view switcher and the preview's buttons.
import { Link } from "@tanstack/react-router";
import { ArrowLeft } from "lucide-react";
import { Fragment } from "react";
import { OutsideName } from "../ui/outsideText";
import { InstallStatus } from "./InstallStatus";
import { FeedbackButton, SurveyButton } from "./lentPieces";
import { PreviewButtons } from "./PreviewButtons";
import { ProjectCost } from "./ProjectCost";
import { headerMenus } from "./slots";
import { ViewSwitcher } from "./ViewSwitcher";
import type { Workspace } from "./workspace";

export function WorkspaceHeader({ workspace }: { workspace: Workspace }) {
  const { id, project, installing } = workspace;
  return (
    <header className="flex flex-wrap items-center gap-3 border-b border-neutral-800 px-3 py-2 text-sm">
      <Link to="/" aria-label="Back to projects" className="text-neutral-400 hover:text-neutral-100">
        <ArrowLeft size={16} />
      </Link>
      <h1 className="min-w-0 truncate font-medium text-neutral-100">
        {project ? <OutsideName text={project.name || project.id} /> : "…"}
      </h1>
      {headerMenus.map((menu) => (
        <Fragment key={menu.id}>{menu.render(workspace)}</Fragment>
      ))}
      <InstallStatus projectId={id} project={project} installing={installing} />
      <ProjectCost projectId={id} />
      <span className="ml-auto flex items-center gap-2">
        <FeedbackButton />
        <SurveyButton />
      </span>
      <ViewSwitcher workspace={workspace} />
      <PreviewButtons workspace={workspace} />
    </header>
  );
}
