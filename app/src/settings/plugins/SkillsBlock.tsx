// The user's skills, the skills that come with templates (each switchable), and adding a folder.
import { useQuery } from "../../ui/queries";
import { useState } from "react";
import { api, type InstalledSkill } from "../../agent";
import { skillKeys } from "../../agent/skills";
import { templateLabel } from "../../catalogs/templates/catalog";
import { Collapsible } from "../../ui/motionPresets";
import { RemoveButton } from "./RemoveButton";
import { useAction } from "../../ui/useAction";
import { control, useReloadPluginLists } from "./usePluginLists";

/** The skills each template brings, by template id, in the order the templates first occur. */
export function skillsByTemplate(skills: readonly InstalledSkill[]): Map<string, InstalledSkill[]> {
  const groups = new Map<string, InstalledSkill[]>();
  for (const skill of skills) {
    if (skill.template === undefined) continue;
    const group = groups.get(skill.template);
    if (group) group.push(skill);
    else groups.set(skill.template, [skill]);
  }
  return groups;
}

function OwnSkillRow({ skill }: { skill: InstalledSkill }) {
  const reload = useReloadPluginLists();
  const remove = useAction(async () => {
    await api.skills.remove(skill.name);
    await reload();
  });
  return (
    <li className="flex items-start gap-2 text-sm">
      <span className="font-medium">{skill.name}</span>
      <span className="flex-1 text-neutral-400">{skill.description}</span>
      {skill.source === "user" ? (
        <RemoveButton onClick={() => void remove.run()} />
      ) : (
        <span className="text-xs text-neutral-500">from {skill.source}</span>
      )}
      {remove.error && <span className="text-xs text-red-400">{remove.error}</span>}
    </li>
  );
}

function TemplateSkillRow({ skill }: { skill: InstalledSkill }) {
  const reload = useReloadPluginLists();
  const toggle = useAction(async (enabled: boolean) => {
    await api.skills.enable(skill.name, enabled);
    await reload();
  });
  return (
    <li className="flex items-center gap-2 text-sm" title={skill.description}>
      <input
        type="checkbox"
        aria-label={`Use ${skill.name}`}
        checked={skill.enabled !== false}
        disabled={toggle.busy}
        onChange={(e) => void toggle.run(e.target.checked)}
      />
      <span className="font-medium">{skill.name}</span>
      <span className="truncate text-neutral-400">{skill.description}</span>
      {toggle.error && <span className="text-xs text-red-400">{toggle.error}</span>}
    </li>
  );
}

function TemplateBlock({ template, skills }: { template: string; skills: InstalledSkill[] }) {
  const on = skills.filter((skill) => skill.enabled !== false).length;
  return (
    <Collapsible
      summary={`Come with ${templateLabel(template)}: ${on} of ${skills.length} on`}
      className="text-sm"
    >
      <p className="mt-1 text-neutral-400">
        Used in every project made from this template. Switch one off to leave it out; a skill of your own
        with the same name takes its place.
      </p>
      <ul className="mt-1 flex flex-col gap-1">
        {skills.map((skill) => (
          <TemplateSkillRow key={skill.name} skill={skill} />
        ))}
      </ul>
    </Collapsible>
  );
}

function AddSkillForm() {
  const reload = useReloadPluginLists();
  const [folder, setFolder] = useState("");
  const add = useAction(async () => {
    await api.skills.add(folder.trim());
    setFolder("");
    await reload();
  });
  return (
    <form
      className="flex flex-col gap-1"
      onSubmit={(event) => {
        event.preventDefault();
        void add.run();
      }}
    >
      <div className="flex gap-2">
        <input
          aria-label="Folder that holds a SKILL.md"
          placeholder="Folder that holds a SKILL.md"
          className={`${control} flex-1`}
          value={folder}
          onChange={(e) => setFolder(e.target.value)}
        />
        <button type="submit" className={control} disabled={folder.trim() === "" || add.busy}>
          Add skill
        </button>
      </div>
      {add.error && <p className="text-sm text-red-400">{add.error}</p>}
    </form>
  );
}

export function SkillsBlock() {
  const skills = useQuery({ queryKey: skillKeys.skills, queryFn: api.skills.list });
  const list = skills.data ?? [];
  const own = list.filter((skill) => skill.template === undefined);
  return (
    <>
      <h3 className="mt-4 text-base font-semibold">Skills</h3>
      <p className="text-sm text-neutral-400">
        A skill is a folder with a SKILL.md: instructions for one kind of task, in your own words. The agent
        sees the list and reads a skill when a task calls for it.
      </p>
      {skills.data && own.length === 0 && <p className="text-sm text-neutral-500">No skills yet.</p>}
      <ul className="flex flex-col gap-1">
        {own.map((skill) => (
          <OwnSkillRow key={skill.name} skill={skill} />
        ))}
      </ul>
      {[...skillsByTemplate(list)].map(([template, group]) => (
        <TemplateBlock key={template} template={template} skills={group} />
      ))}
      <AddSkillForm />
    </>
  );
}
