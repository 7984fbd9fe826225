// Error reports. Until the web API client exists reports go nowhere.

export const errorReporter = {
  install: (): void => {},
  report: (_error: unknown, _where: string): void => {},
  runFailed: (_message: string): void => {},
  collect: async (): Promise<void> => {},
};
