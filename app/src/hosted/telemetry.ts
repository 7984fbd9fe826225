// Run-summary telemetry: the user's choice to share it, and its delivery. Until the web API client
// exists there is nothing to deliver.

const choiceKey = "quillmoor.telemetry";

export const telemetryClient = {
  /** On unless the user turned it off. */
  enabled(): boolean {
    try {
      return localStorage.getItem(choiceKey) !== "off";
    } catch {
      return true;
    }
  },
  set(on: boolean): void {
    localStorage.setItem(choiceKey, on ? "on" : "off");
  },
  flush: async (): Promise<void> => {},
};
