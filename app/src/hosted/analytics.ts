// Usage events. Delivery is off: no event leaves the machine. What happens here is local: first-time
// markers, the telemetry switch mirrored to the agent, and the nudge after the first completed run.
// Loading this module loads the agent client, which starts the agent connection, and the
// hosted-services client (whose sign-in library loads later, on use).
import { api, apiHooks } from "../agent";
import { apiCallEventReadsBody, mapApiCallToEvent, type UsageEvent } from "../agent/apiEvents";
import "./hostedClient";
import { nudgeState } from "./nudgeState";
import { deliveredRunsKey, telemetryClient } from "./telemetry";
import { markFirstTime } from "./usageMarkers";

/** No endpoint receives usage events. */
const analyticsEnabled = false as boolean;

export interface RunStartedProperties {
  engine: string;
  template: string;
  cloud: boolean;
  services: number;
}

function hasDeliveredRuns(): boolean {
  try {
    return localStorage.getItem(deliveredRunsKey) !== null;
  } catch {
    return false;
  }
}

function tellAgent(on: boolean): void {
  api.telemetry(on).catch(() => {});
}

export const analytics = {
  capture(_event: UsageEvent): void {
    if (!analyticsEnabled) return;
  },
  survey(_answers: unknown): void {
    if (!analyticsEnabled) return;
  },
  screen: (_navigation?: unknown): void => {},
  runStarted(properties: RunStartedProperties): void {
    analytics.capture({ name: "run_started", ...properties, first: markFirstTime("first-run") });
  },
  runFinished(state: string, _projectId: string, _summary: () => Promise<unknown>): void {
    if (state === "completed") nudgeState.due();
    if (!analyticsEnabled) return;
  },
  setEnabled: tellAgent,
  install(): void {
    // Someone who ran the agent before the markers existed is not new.
    if (markFirstTime("opened") && hasDeliveredRuns()) {
      markFirstTime("first-run");
      markFirstTime("first-ship");
    }
    analytics.capture({ name: "app_opened" });
    tellAgent(telemetryClient.enabled());
    apiHooks.onSuccess = (method, path, body) => {
      const event = mapApiCallToEvent(method, path, body);
      if (event) analytics.capture(event);
    };
    apiHooks.wantsBody = apiCallEventReadsBody;
  },
};
