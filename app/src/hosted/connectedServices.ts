// Connected outside services: which ones a project hands to its runs, and the accounts grouped by app.

export interface ConnectedAccount {
  id: string;
  app: string;
  appName: string;
  /** The account's name at the service. */
  name?: string;
  icon?: string;
  healthy: boolean;
}

export interface ConnectedApp {
  app: string;
  name: string;
  icon?: string;
  healthy: boolean;
}

const storageKey = (projectId: string) => `quillmoor.services.${projectId}`;

/** The app ids chosen per project; bad stored data reads as none, storage failures are ignored. */
export const projectServices = {
  get(projectId: string): string[] {
    try {
      const stored: unknown = JSON.parse(localStorage.getItem(storageKey(projectId)) ?? "[]");
      return Array.isArray(stored) ? stored.filter((item): item is string => typeof item === "string") : [];
    } catch {
      return [];
    }
  },
  set(projectId: string, list: string[]): void {
    try {
      if (list.length === 0) localStorage.removeItem(storageKey(projectId));
      else localStorage.setItem(storageKey(projectId), JSON.stringify(list));
    } catch {
      // Not kept: the runs go without services.
    }
  },
};

/** One entry per app, in the order of each app's first account; healthy when any account is. */
export function groupConnectedAccounts(accounts: readonly ConnectedAccount[]): ConnectedApp[] {
  const groups = new Map<string, ConnectedApp>();
  for (const account of accounts) {
    const group = groups.get(account.app);
    if (group) group.healthy ||= account.healthy === true;
    else
      groups.set(account.app, {
        app: account.app,
        name: account.appName,
        icon: account.icon,
        healthy: account.healthy === true,
      });
  }
  return [...groups.values()];
}
