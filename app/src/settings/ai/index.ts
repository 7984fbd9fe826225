// The settings section "AI for the agent".
export { AiSection } from "./AiSection";
