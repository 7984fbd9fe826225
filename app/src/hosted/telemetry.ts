// Run-summary telemetry. Until the web API client exists there is nothing to deliver.

export const telemetryClient = {
  flush: async (): Promise<void> => {},
};
