// The settings section "Plugins and skills".
import { useQuery } from "../../ui/queries";
import { Link } from "@tanstack/react-router";
import { api } from "../../agent";
import { agentSettingsKeys } from "../../agent/agentSettings";
import { Collapsible } from "../../ui/motionPresets";
import { AddPluginForms } from "./AddPluginForms";
import { CliAndTokens } from "./CliAndTokens";
import { PluginRow } from "./PluginRow";
import { SkillsBlock } from "./SkillsBlock";

export function PluginsSection() {
  const plugins = useQuery({ queryKey: agentSettingsKeys.plugins, queryFn: api.plugins.list });
  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">Plugins and connectors</h2>
      <Link to="/skills" className="text-sm underline">
        Browse skills for XR, 3D, glasses and animation
      </Link>
      <p className="text-sm text-neutral-400">
        Give the agent tools from other services and programs. They work with every AI choice, for projects on
        this computer. The agent asks before it uses a tool that reaches outside, unless the plugin marks it
        as read-only.
      </p>
      <ul className="flex flex-col gap-2">
        {(plugins.data ?? []).map((plugin) => (
          <PluginRow key={plugin.manifest.name} plugin={plugin} />
        ))}
      </ul>
      <Collapsible summary="Add a plugin or an MCP server" className="text-sm">
        <AddPluginForms />
      </Collapsible>
      <SkillsBlock />
      <CliAndTokens />
    </section>
  );
}
