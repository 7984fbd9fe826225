// Plug-in secrets live only in the vault; they reach the agent only with a connection test and with
// each run, never with the plug-in's stored settings.
import { api, type InstalledPlugin } from "../../agent";
import { secretStore } from "../../shell/secretStore";
import { fieldNamePattern, pluginNamePattern } from "./manifest";

export type PluginSecrets = Record<string, string>;

/** Whether a vault name can be made: the names pass the manifest's patterns, so none holds a dot. */
export function secretNamesAllowed(pluginName: string, fieldNames: readonly string[]): boolean {
  return pluginNamePattern.test(pluginName) && fieldNames.every((field) => fieldNamePattern.test(field));
}

/** `plugin.<plugin>.<field>`; refuses names that could make `plugin.a.b.C` mean two plug-ins' fields. */
export function pluginSecretName(pluginName: string, fieldName: string): string {
  if (!secretNamesAllowed(pluginName, [fieldName]))
    throw new Error("This plugin's names cannot hold secrets.");
  return `plugin.${pluginName}.${fieldName}`;
}

/** The stored, non-empty values of the named secrets, read one after another. */
export async function readPluginSecrets(
  pluginName: string,
  fieldNames: readonly string[],
): Promise<PluginSecrets> {
  const secrets: PluginSecrets = {};
  for (const field of fieldNames) {
    const value = await secretStore.get(pluginSecretName(pluginName, field));
    if (value) secrets[field] = value;
  }
  return secrets;
}

/** Deletes every listed secret of a plug-in, one after another. */
export async function deletePluginSecrets(pluginName: string, fieldNames: readonly string[]): Promise<void> {
  for (const field of fieldNames) await secretStore.delete(pluginSecretName(pluginName, field));
}

function carriesSecrets(plugin: InstalledPlugin): boolean {
  return (
    plugin.enabled && plugin.secrets.length > 0 && secretNamesAllowed(plugin.manifest.name, plugin.secrets)
  );
}

/** The run's `plugins` member: each enabled plug-in with secret fields, by name; nothing on any failure. */
export async function pluginSecretsForRun(): Promise<Record<string, PluginSecrets> | undefined> {
  try {
    const plugins = (await api.plugins.list()).filter(carriesSecrets);
    if (plugins.length === 0) return undefined;
    const values = await Promise.all(
      plugins.map((plugin) => readPluginSecrets(plugin.manifest.name, plugin.secrets)),
    );
    const member: Record<string, PluginSecrets> = {};
    plugins.forEach((plugin, index) => (member[plugin.manifest.name] = values[index]));
    return member;
  } catch {
    return undefined;
  }
}
