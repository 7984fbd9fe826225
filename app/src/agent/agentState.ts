// The agent's own state: its health, the telemetry switch and its queued error reports.
import { send } from "./endpoint";
import { agentJson } from "./request";

export const agentStateEndpoints = {
  health: () => agentJson<unknown>("/health"),
  telemetry: (on: boolean) => agentJson<void>("/telemetry", send("PUT", { on })),
  errors: {
    take: () => agentJson<{ reports: unknown[] }>("/errors/take", send("POST")),
  },
};

export const agentStateKeys = {
  health: ["health"] as const,
};
