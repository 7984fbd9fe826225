// Usage events, computed but sent nowhere. Loading this module loads the agent client, which starts
// the agent connection, and the hosted-services client.
import { api } from "../agent";
import "./hostedClient";

export interface RunStartedProperties {
  engine: string;
  template: string;
  cloud: boolean;
  services: number;
}

export const analytics = {
  install: (): void => {},
  capture: (_event: unknown): void => {},
  survey: (_answers: unknown): void => {},
  screen: (_navigation?: unknown): void => {},
  runStarted: (_properties: RunStartedProperties): void => {},
  runFinished: (_state: string, _projectId: string, _summary: () => Promise<unknown>): void => {},
  setEnabled(on: boolean): void {
    api.telemetry(on).catch(() => {});
  },
};
