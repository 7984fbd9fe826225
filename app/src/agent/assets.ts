// A project's assets. Their endpoints arrive with the assets panel; the agent's file changes
// already mark the list stale.

export const assetKeys = {
  assets: (projectId: string) => ["assets", projectId] as const,
};
