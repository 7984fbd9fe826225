// Credentials for cloud agents. Until the cloud settings exist nobody is signed in and no provider
// has stored credentials.

export const cloudCredentials = {
  forProvider: async (_provider: string): Promise<Record<string, string>> => ({}),
};
