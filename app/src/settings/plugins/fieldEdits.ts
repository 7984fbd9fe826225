// Saving a plug-in's edited fields: secrets to the vault, the other values to the agent.
import { api, type InstalledPlugin } from "../../agent";
import { secretStore } from "../../shell/secretStore";
import { pluginSecretName } from "./secrets";

/** Edited values by field name; a field that was not touched is absent. */
export type FieldEdits = Readonly<Record<string, string>>;

export async function savePluginFields(plugin: InstalledPlugin, edits: FieldEdits): Promise<void> {
  const { name, fields = [] } = plugin.manifest;
  const values: Record<string, string> = {};
  for (const field of fields) {
    if (!Object.hasOwn(edits, field.name)) continue;
    const value = edits[field.name];
    if (!field.secret) values[field.name] = value;
    else if (value !== "") await secretStore.set(pluginSecretName(name, field.name), value);
    else await secretStore.delete(pluginSecretName(name, field.name));
  }
  if (Object.keys(values).length > 0) await api.plugins.configure(name, { values });
}
