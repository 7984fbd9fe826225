// The project workspace's Skills tab: the project's skills, turning on ones this computer has, and
// adding reviewed skills from the directory for this project alone.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { Link } from "@tanstack/react-router";
import { useState } from "react";
import { api, type InstalledSkill } from "../../agent";
import { skillKeys } from "../../agent/skills";
import { searchSkills, skillsCatalog } from "../skills";
import { holdsCatalogSkill, projectSkillsQuery } from "../skills/queries";
import { matchesComputerSkill, skillDescription, skillTitle } from "./matching";
import { SkillInfo } from "./SkillInfo";

const smallButton =
  "rounded-md border border-neutral-700 px-2 py-0.5 text-xs hover:bg-neutral-800 disabled:opacity-40";

export function ProjectSkillsPanel({ projectId }: { projectId: string }) {
  const client = useQueryClient();
  const list = useQuery(projectSkillsQuery(projectId));
  const [adding, setAdding] = useState(false);
  const [search, setSearch] = useState("");
  const [detailsId, setDetailsId] = useState<string | null>(null);
  const refetchList = () => client.invalidateQueries({ queryKey: skillKeys.projectSkills(projectId) });
  const enable = useMutation({
    mutationFn: ({ name, on }: { name: string; on: boolean }) =>
      api.skills.enableForProject(projectId, name, on),
    onSuccess: refetchList,
  });
  const add = useMutation({
    mutationFn: (catalogId: string) => api.skills.installForProject(projectId, catalogId),
    onSuccess: refetchList,
  });

  const skills = list.data ?? [];
  const projectSkills = skills.filter((skill) => skill.enabled);
  const inProject = (catalogId: string) => holdsCatalogSkill(skills, catalogId, { enabledOnly: true });

  const back = () => {
    if (detailsId !== null) {
      setDetailsId(null);
      add.reset();
    } else setAdding(false);
  };
  const title =
    detailsId !== null
      ? "Skill details"
      : adding
        ? "Add skills"
        : list.isSuccess
          ? `Project skills · ${projectSkills.length}`
          : "Project skills";
  const error = list.error ?? enable.error ?? add.error;

  return (
    <div className="flex h-full flex-col gap-2 overflow-y-auto p-3 text-sm">
      <header className="flex items-center justify-between gap-2">
        <h2 className="font-semibold">{title}</h2>
        <button
          type="button"
          className={smallButton}
          onClick={detailsId !== null || adding ? back : () => setAdding(true)}
        >
          {detailsId !== null || adding ? "Back" : "Add skills"}
        </button>
      </header>
      <p className="text-xs text-neutral-500">Changes apply to the next request in this project.</p>
      {list.isPending && <p className="text-xs text-neutral-400">Loading skills…</p>}
      {error && (
        <p role="alert" className="flex items-center gap-2 text-xs text-red-400">
          {error.message}
          {list.isError && (
            <button type="button" className={smallButton} onClick={() => void list.refetch()}>
              Retry
            </button>
          )}
        </p>
      )}
      {detailsId !== null ? (
        <SkillInfo
          id={detailsId}
          projectId={projectId}
          inProject={inProject(detailsId)}
          loaded={list.isSuccess}
          adding={add.isPending}
          onAdd={() => add.mutate(detailsId)}
        />
      ) : adding ? (
        <AddView
          skills={skills}
          search={search}
          onSearch={setSearch}
          projectId={projectId}
          enabling={enable.isPending}
          onEnable={(name) => enable.mutate({ name, on: true })}
          inProject={inProject}
          onDetails={setDetailsId}
        />
      ) : (
        <>
          {list.isSuccess && projectSkills.length === 0 && (
            <p className="text-neutral-400">
              No skills in this project. Add instructions for the work you want to do.
            </p>
          )}
          <ul aria-label="Project skills" className="flex flex-col gap-2">
            {projectSkills.map((skill) => (
              <li
                key={skill.name}
                className="flex items-start gap-2 rounded-md border border-neutral-800 p-2"
              >
                <div className="min-w-0 flex-1">
                  <SkillName skill={skill} onDetails={setDetailsId} />
                  <p className="line-clamp-2 text-xs text-neutral-400">{skillDescription(skill)}</p>
                </div>
                <button
                  type="button"
                  title="Remove from this project"
                  aria-label={`Remove ${skill.name} from project`}
                  disabled={enable.isPending}
                  onClick={() => enable.mutate({ name: skill.name, on: false })}
                  className={smallButton}
                >
                  Remove
                </button>
              </li>
            ))}
          </ul>
          <DirectoryLink projectId={projectId} />
        </>
      )}
    </div>
  );
}

function SkillName({ skill, onDetails }: { skill: InstalledSkill; onDetails: (id: string) => void }) {
  const title = skillTitle(skill);
  if (skill.catalogId === undefined) return <span className="font-medium">{title}</span>;
  const catalogId = skill.catalogId;
  return (
    <button
      type="button"
      onClick={() => onDetails(catalogId)}
      className="text-left font-medium hover:underline"
    >
      {title}
    </button>
  );
}

function DirectoryLink({ projectId }: { projectId: string }) {
  return (
    <Link to="/skills" search={{ project: projectId }} className="text-xs text-sky-400 underline">
      Open full directory
    </Link>
  );
}

function AddView({
  skills,
  search,
  onSearch,
  projectId,
  enabling,
  onEnable,
  inProject,
  onDetails,
}: {
  skills: readonly InstalledSkill[];
  search: string;
  onSearch: (text: string) => void;
  projectId: string;
  enabling: boolean;
  onEnable: (name: string) => void;
  inProject: (catalogId: string) => boolean;
  onDetails: (id: string) => void;
}) {
  const available = skills.filter((skill) => !skill.enabled && matchesComputerSkill(skill, search));
  const results = searchSkills(skillsCatalog, { q: search });
  return (
    <>
      <input
        type="search"
        value={search}
        onChange={(event) => onSearch(event.target.value)}
        aria-label="Search skills"
        placeholder="Blender, lighting, hands…"
        className="rounded-md border border-neutral-800 bg-neutral-900 px-2 py-1.5"
      />
      {available.length > 0 && (
        <section aria-label="Available on this computer" className="flex flex-col gap-1">
          <h3 className="text-xs font-semibold text-neutral-300">Available on this computer</h3>
          <ul className="flex flex-col gap-1">
            {available.map((skill) => (
              <li key={skill.name} className="flex items-center gap-2">
                <div className="min-w-0 flex-1">
                  <p>{skillTitle(skill)}</p>
                  {skill.offInSettings && <p className="text-xs text-amber-300">Off in Settings</p>}
                </div>
                <button
                  type="button"
                  aria-label={`Add ${skill.name} to project`}
                  disabled={enabling || skill.offInSettings === true}
                  onClick={() => onEnable(skill.name)}
                  className={smallButton}
                >
                  Add
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
      <p role="status" className="text-xs text-neutral-400">
        {results.length === 0
          ? "No matches. Try a tool or a shorter phrase."
          : `${results.length} skills in the directory`}
      </p>
      <ul aria-label="Directory skills" className="flex flex-col gap-2">
        {results.map((skill) => (
          <li key={skill.id} className="rounded-md border border-neutral-800 p-2">
            <button
              type="button"
              onClick={() => onDetails(skill.id)}
              className="text-left font-medium hover:underline"
            >
              {skill.title}
            </button>
            <p className="line-clamp-2 text-xs text-neutral-400">{skill.description}</p>
            <p className="text-xs text-neutral-500">
              {inProject(skill.id)
                ? "In this project"
                : skill.installable
                  ? skill.tools.join(" / ")
                  : "Research reference"}
            </p>
          </li>
        ))}
      </ul>
      <DirectoryLink projectId={projectId} />
    </>
  );
}
