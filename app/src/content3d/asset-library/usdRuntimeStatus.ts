// Whether the agent's USD runtime is installed, which a USD import needs.
import { agentJson } from "../../agent";

export interface UsdRuntimeStatus {
  available: boolean;
  reason?: string;
}

export const usdRuntimeKey = ["usd-runtime"] as const;

export const usdRuntimeStatus = () => agentJson<UsdRuntimeStatus>("/usd/status");
