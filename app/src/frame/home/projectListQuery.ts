// The home screen's project list, shared with the launch gate, which asks for it while its logo
// is still revealing so that the rows are there when it lifts.
import { queryOptions } from "@tanstack/react-query";
import { api } from "../../agent";
import { projectKeys } from "../../agent/projects";

export const projectListQuery = queryOptions({
  queryKey: projectKeys.projects,
  queryFn: api.projects.list,
});
