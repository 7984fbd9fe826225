// The project page's header: the way back, the project's name, the menus from the slot table, the
// install state and cost, the feedback buttons, then the view switcher and the preview's buttons.
import { Link } from "@tanstack/react-router";
import { ArrowLeft } from "lucide-react";
import { Fragment } from "react";
import { OutsideName, sanitizeText } from "../ui/outsideText";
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
    <header className="flex flex-wrap items-center gap-2 border-b border-neutral-800 px-3 py-2 text-sm">
      <Link to="/" aria-label="Back to projects" className="text-neutral-400 hover:text-neutral-100">
        <ArrowLeft size={16} />
      </Link>
      {/* The name counts as narrow when the row is laid out and then takes what room is left, so a long
          name is cut short rather than pushing the view switcher onto a second row. */}
      <h1
        className="max-w-fit min-w-16 flex-1 truncate font-medium text-neutral-100"
        title={project ? sanitizeText(project.name || project.id) : undefined}
      >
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
