// Keys of the shared query cache for agent data.
export const queryKeys = {
  health: ["health"] as const,
  projects: ["projects"] as const,
  project: (id: string) => ["project", id] as const,
  teamProjects: ["team-projects"] as const,
};
