export * from "./spendingRecord";
export { spendingNames, spendingSettings, type RunSpending } from "./spendingSettings";
export { signedPolicyOf, teamPolicyName, teamSpendingPolicy, type SignedTeamPolicy } from "./teamPolicy";
export { AgentSpendingSection } from "./AgentSpendingSection";
export { spendingKeys } from "./queries";
