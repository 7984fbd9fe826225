// Route component of `/projects/$id`: a new workspace for every project id.
import { useParams, useSearch } from "@tanstack/react-router";
import { ProjectWorkspace } from "./ProjectWorkspace";

export function ProjectPage() {
  const { id } = useParams({ strict: false }) as { id?: string };
  const search = useSearch({ strict: false }) as { panel?: unknown };
  if (!id) return null;
  return <ProjectWorkspace key={id} id={id} initialPanel={search.panel === "skills" ? "skills" : "agent"} />;
}

export default ProjectPage;
