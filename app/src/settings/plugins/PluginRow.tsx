// One installed plug-in: its switch, test, removal, description and settings.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { useState } from "react";
import { api, type InstalledPlugin } from "../../agent";
import { agentSettingsKeys } from "../../agent/agentSettings";
import { confirmAction } from "../../shell/dialogs";
import { savePluginFields, type FieldEdits } from "./fieldEdits";
import { isHttpsLink } from "./links";
import { PluginFieldsForm } from "./PluginFieldsForm";
import { deletePluginSecrets, readPluginSecrets } from "./secrets";
import { testResultLine } from "./testResult";
import { RemoveButton } from "./RemoveButton";
import { useAction } from "../../ui/useAction";
import { control, useReloadPluginLists } from "./usePluginLists";
import { OpenButton } from "../../ui/ExternalLink";

function stdioLine(plugin: InstalledPlugin): string | null {
  const mcp = plugin.manifest.mcp;
  if (mcp?.type !== "stdio") return null;
  return `Starts a program on this computer: ${[mcp.command, ...(mcp.args ?? [])].join(" ")}`;
}

export function PluginRow({ plugin }: { plugin: InstalledPlugin }) {
  const { manifest } = plugin;
  const client = useQueryClient();
  const reload = useReloadPluginLists();
  const secretsKey = agentSettingsKeys.pluginSecrets(manifest.name);
  const stored = useQuery({
    queryKey: secretsKey,
    queryFn: () => readPluginSecrets(manifest.name, plugin.secrets),
  });
  const [edits, setEdits] = useState<FieldEdits>({});
  const [testLine, setTestLine] = useState<string | null>(null);

  const toggle = useAction(async (enabled: boolean) => {
    await api.plugins.configure(manifest.name, { enabled });
    await reload();
  });
  const test = useAction(async () => {
    setTestLine(null);
    const secrets = await readPluginSecrets(manifest.name, plugin.secrets);
    setTestLine(testResultLine(await api.plugins.test(manifest.name, secrets)));
  });
  const remove = useAction(async () => {
    if (!(await confirmAction(`Remove ${manifest.title}?`))) return;
    await deletePluginSecrets(manifest.name, plugin.secrets);
    await api.plugins.remove(manifest.name);
    await reload();
  });
  const save = useAction(async () => {
    await savePluginFields(plugin, edits);
    setEdits({});
    await client.invalidateQueries({ queryKey: secretsKey });
    await reload();
  });

  const canTest = manifest.mcp !== undefined && manifest.for === undefined;
  const hasEdits = Object.keys(edits).length > 0;
  const showFields = (plugin.enabled || hasEdits) && (manifest.fields?.length ?? 0) > 0;
  const errors = [save.error, toggle.error, test.error, remove.error].filter((error) => error !== null);
  const program = stdioLine(plugin);

  return (
    <li className="rounded border border-neutral-800 px-3 py-2 text-sm" data-plugin={manifest.name}>
      <div className="flex items-center gap-2">
        <input
          type="checkbox"
          aria-label={`Use ${manifest.title}`}
          checked={plugin.enabled}
          disabled={toggle.busy}
          onChange={(e) => void toggle.run(e.target.checked)}
        />
        <span className="font-medium">{manifest.title}</span>
        <span className="rounded bg-neutral-800 px-1.5 py-0.5 text-[10px] text-neutral-300">
          {manifest.kind}
        </span>
        <span className="flex-1" />
        {canTest && (
          <button type="button" className={control} disabled={test.busy} onClick={() => void test.run()}>
            {test.busy ? "Connecting…" : "Test"}
          </button>
        )}
        {!plugin.builtin && <RemoveButton onClick={() => void remove.run()} />}
      </div>
      <p className="mt-1 text-neutral-400">
        {manifest.description}
        {isHttpsLink(manifest.homepage) && (
          <>
            {" "}
            <OpenButton className="underline" address={manifest.homepage}>
              More
            </OpenButton>
          </>
        )}
      </p>
      {program && <p className="mt-1 font-mono text-xs text-neutral-400">{program}</p>}
      {showFields && (
        <PluginFieldsForm
          plugin={plugin}
          edits={edits}
          stored={stored.data ?? {}}
          saving={save.busy}
          onEdit={(field, value) => setEdits((current) => ({ ...current, [field]: value }))}
          onSave={() => void save.run()}
        />
      )}
      {testLine && <p className="mt-1 text-xs text-neutral-300">{testLine}</p>}
      {errors.map((error, index) => (
        <p key={index} className="mt-1 text-xs text-red-400">
          {error}
        </p>
      ))}
    </li>
  );
}
