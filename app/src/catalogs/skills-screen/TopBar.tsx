// The skills screen's way back (to the project's skills tab, or home) and to the installed skills.
import { Link } from "@tanstack/react-router";
import { ArrowLeft } from "lucide-react";

const barLink = "flex items-center gap-1 text-sm text-neutral-400 hover:text-neutral-100";

export function TopBar({ project }: { project?: string }) {
  return (
    <nav className="mb-6 flex items-center justify-between">
      {project ? (
        <Link to="/projects/$id" params={{ id: project }} search={{ panel: "skills" }} className={barLink}>
          <ArrowLeft size={14} aria-hidden /> Back to project
        </Link>
      ) : (
        <Link to="/" className={barLink}>
          <ArrowLeft size={14} aria-hidden /> Projects
        </Link>
      )}
      <Link to="/settings" search={{ section: "plugins" }} className={barLink}>
        Manage installed skills
      </Link>
    </nav>
  );
}
