// Query keys of the spending section's own data (the agent's data have theirs beside their endpoints).
export const spendingKeys = {
  record: ["spending"] as const,
  wallet: ["spending-wallet"] as const,
  team: ["team-spending"] as const,
};
