// The agent's skill lists in the shared query cache, as the skills screens and the project panel
// read them.
import { queryOptions } from "@tanstack/react-query";
import { api, type InstalledSkill } from "../../agent";
import { skillKeys } from "../../agent/skills";

export const installedSkillsQuery = queryOptions({ queryKey: skillKeys.skills, queryFn: api.skills.list });

export const projectSkillsQuery = (projectId: string) =>
  queryOptions({
    queryKey: skillKeys.projectSkills(projectId),
    queryFn: () => api.skills.forProject(projectId),
  });

/** The list a skill's page reads: the project's when opened from a project, else the computer's. */
export const skillListQuery = (projectId: string | undefined) =>
  queryOptions<InstalledSkill[]>({
    queryKey: projectId === undefined ? skillKeys.skills : skillKeys.projectSkills(projectId),
    queryFn: projectId === undefined ? api.skills.list : () => api.skills.forProject(projectId),
  });

/** True when the list holds a skill added from the catalogue under `id` (and on, when asked). */
export function holdsCatalogSkill(
  list: readonly InstalledSkill[] | undefined,
  id: string,
  { enabledOnly = false } = {},
): boolean {
  return (list ?? []).some((skill) => skill.catalogId === id && (!enabledOnly || skill.enabled));
}
