// The project route until the workspace page is in place: the project's name and the way back.
import { useQuery } from "@tanstack/react-query";
import { getRouteApi } from "@tanstack/react-router";
import { api, queryKeys } from "./api";
import { PlaceholderScreen } from "./PlaceholderScreen";

const route = getRouteApi("/projects/$id");

export function ProjectPage() {
  const { id } = route.useParams();
  const project = useQuery({ queryKey: queryKeys.project(id), queryFn: () => api.projects.get(id) });
  return <PlaceholderScreen title={project.data?.name ?? "…"} />;
}
