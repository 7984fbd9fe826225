// Credentials for cloud agents, one JSON object per provider in the vault. The hosted cloud's
// credentials are made from the current session at call time and never stored.
import { isPlainRecord } from "../agent/outside";
import { secretStore } from "../shell/secretStore";
import { cloudProviders, quillmoorCloud } from "./cloud/providers";
import { currentSession } from "./hosted/hostedAccount";

export type CloudCredentials = Record<string, string>;

const vaultName = (provider: string) => `cloud.${provider}`;
const isKnown = (provider: string) => cloudProviders.some((known) => known.id === provider);

/** Only an object of texts is a credential record: anything else in the vault reads as none. */
function readCredentials(text: string | null): CloudCredentials | null {
  if (text === null) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    if (!isPlainRecord(parsed)) return null;
    return Object.fromEntries(
      Object.entries(parsed).filter((entry) => typeof entry[1] === "string"),
    ) as CloudCredentials;
  } catch {
    return null;
  }
}

async function get(provider: string): Promise<CloudCredentials | null> {
  return readCredentials(await secretStore.get(vaultName(provider)));
}

export const cloudCredentials = {
  get,
  set: (provider: string, credentials: CloudCredentials): Promise<void> =>
    secretStore.set(vaultName(provider), JSON.stringify(credentials)),
  remove: (provider: string): Promise<void> => secretStore.delete(vaultName(provider)),

  async configured(): Promise<string[]> {
    const stored = await Promise.all(
      cloudProviders.map(async (provider) => (await get(provider.id)) !== null),
    );
    return cloudProviders.filter((_provider, index) => stored[index]).map((provider) => provider.id);
  },

  async forProvider(provider: string): Promise<CloudCredentials> {
    if (provider === quillmoorCloud) {
      const session = await currentSession();
      return session ? { accessToken: session.access_token } : {};
    }
    return isKnown(provider) ? ((await get(provider)) ?? {}) : {};
  },
};

/** The trimmed, non-empty values of a provider's form, or the label of the first missing field. */
export function credentialsFromForm(
  fields: readonly { key: string; label: string; optional?: boolean }[],
  values: Readonly<Record<string, string>>,
): { credentials: CloudCredentials } | { missing: string } {
  const credentials: CloudCredentials = {};
  for (const field of fields) {
    const value = (values[field.key] ?? "").trim();
    if (value) credentials[field.key] = value;
    else if (!field.optional) return { missing: `${field.label} is needed.` };
  }
  return { credentials };
}

export const cloudSettingsKeys = {
  /** The stored credentials of every provider, read as one. */
  all: ["cloud-settings"] as const,
  configured: ["cloud-settings", "configured"] as const,
};
