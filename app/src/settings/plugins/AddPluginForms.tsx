// Adding a plug-in by its folder or manifest address, or an MCP server by its address.
import { useState, type FormEvent } from "react";
import { api, type PluginSource } from "../../agent";
import { connectorManifest, connectorSlug } from "./manifest";
import { useAction } from "../../ui/useAction";
import { control, useReloadPluginLists } from "./usePluginLists";

/** An https address is a manifest to fetch; anything else is a folder or file on this computer. */
export function pluginSource(text: string): PluginSource {
  const trimmed = text.trim();
  return trimmed.startsWith("https://") ? { url: trimmed } : { path: trimmed };
}

const submitted = (run: () => void) => (event: FormEvent) => {
  event.preventDefault();
  run();
};

export function AddPluginForms() {
  const reload = useReloadPluginLists();
  const [source, setSource] = useState("");
  const [name, setName] = useState("");
  const [address, setAddress] = useState("");
  const [needsToken, setNeedsToken] = useState(false);

  const addPlugin = useAction(async () => {
    await api.plugins.add(pluginSource(source));
    setSource("");
    await reload();
  });
  const addServer = useAction(async () => {
    const manifest = connectorManifest(connectorSlug(name), name.trim(), address.trim(), needsToken);
    await api.plugins.add({ manifest });
    setName("");
    setAddress("");
    setNeedsToken(false);
    await reload();
  });

  return (
    <div className="mt-2 flex flex-col gap-3">
      <form className="flex flex-col gap-1" onSubmit={submitted(() => void addPlugin.run())}>
        <label className="flex flex-col gap-1 text-sm">
          A plugin: its folder on this computer, or the https address of its manifest
          <input
            className={control}
            placeholder="~/plugins/my-plugin or https://example.com/quillmoor-plugin.json"
            value={source}
            onChange={(e) => setSource(e.target.value)}
          />
        </label>
        <button
          type="submit"
          className={`${control} self-start`}
          disabled={source.trim() === "" || addPlugin.busy}
        >
          Add
        </button>
      </form>
      <form className="flex flex-col gap-1" onSubmit={submitted(() => void addServer.run())}>
        <label className="flex flex-col gap-1 text-sm">
          An MCP server: name
          <input
            className={control}
            placeholder="My tools"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        </label>
        <label className="flex flex-col gap-1 text-sm">
          Address
          <input
            className={control}
            placeholder="https://example.com/mcp"
            value={address}
            onChange={(e) => setAddress(e.target.value)}
          />
        </label>
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" checked={needsToken} onChange={(e) => setNeedsToken(e.target.checked)} />
          needs an access token
        </label>
        <button
          type="submit"
          className={`${control} self-start`}
          disabled={connectorSlug(name) === "" || address.trim() === "" || addServer.busy}
        >
          Add
        </button>
      </form>
      {[addPlugin.error, addServer.error].map(
        (error, index) =>
          error && (
            <p key={index} className="text-sm text-red-400">
              {error}
            </p>
          ),
      )}
    </div>
  );
}
