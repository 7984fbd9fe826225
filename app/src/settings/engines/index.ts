// The external engines: their badge, their panel and the code field of a sign-in.
export {
  cutLabel,
  engineBadge,
  engineModels,
  hasCheck,
  type AgentEngine,
  type BadgeTone,
  type EngineBadge,
} from "./agentEngine";
export { CodeInput } from "./CodeInput";
export { EnginePanel, panelIdentity, type EnginePanelProps } from "./EnginePanel";
