export { AgentPurchasesSection } from "./AgentPurchasesSection";
export { purchasesCsv } from "./purchaseExports";
