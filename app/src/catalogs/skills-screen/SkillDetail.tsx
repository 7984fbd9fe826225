// One skill's page: the reviewed instructions from the agent, adding it (for the computer or one
// project), what it needs, what comes with it, and the facts of its review.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { Link } from "@tanstack/react-router";
import { ArrowLeft, Check } from "lucide-react";
import { api } from "../../agent";
import { skillKeys } from "../../agent/skills";
import { OpenButton } from "../../ui/ExternalLink";
import { findSkill, type CatalogSkill } from "../skills";
import { holdsCatalogSkill, skillListQuery } from "../skills/queries";
import { SkillMarkdown } from "./SkillMarkdown";
import { SkillProjects } from "./SkillProjects";
import { siteAddress } from "./skillText";

const quietButton = "rounded-md border border-neutral-700 px-3 py-1 text-sm hover:bg-neutral-800";

export function SkillDetail({ id, project }: { id: string; project?: string }) {
  const skill = findSkill(id);
  if (!skill) return null;
  return <SkillPage skill={skill} project={project} />;
}

function useAddState(skill: CatalogSkill, project: string | undefined) {
  const client = useQueryClient();
  const installed = useQuery(skillListQuery(project));
  const detail = useQuery({
    queryKey: skillKeys.detail(skill.id),
    queryFn: () => api.skills.catalogDetail(skill.id),
    staleTime: Infinity,
  });
  const add = useMutation({
    mutationFn: () =>
      project ? api.skills.installForProject(project, skill.id) : api.skills.installCatalog(skill.id),
    onSuccess: () => {
      void client.invalidateQueries({ queryKey: skillKeys.skills });
      void client.invalidateQueries({ queryKey: skillKeys.allProjectSkills });
    },
  });
  const added = holdsCatalogSkill(installed.data, skill.id, { enabledOnly: project !== undefined });
  return { installed, detail, add, added };
}

type AddState = ReturnType<typeof useAddState>;

function AddButton({ state, project }: { state: AddState; project?: string }) {
  const { installed, detail, add, added } = state;
  const disabled = added || !detail.isSuccess || !installed.isSuccess || add.isPending;
  const label = added
    ? project
      ? "In this project"
      : "Added to Quillmoor"
    : add.isPending
      ? "Adding…"
      : project
        ? "Add to project"
        : "Add skill";
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={() => add.mutate()}
      className="flex w-fit items-center gap-1 rounded-md bg-violet-600 px-3 py-1.5 text-sm font-medium hover:bg-violet-500 disabled:opacity-50"
    >
      {added && <Check size={14} aria-hidden />}
      {label}
    </button>
  );
}

function AddError({ state }: { state: AddState }) {
  return state.add.error ? (
    <p role="alert" className="text-sm text-red-400">
      {state.add.error.message}
    </p>
  ) : null;
}

function SkillPage({ skill, project }: { skill: CatalogSkill; project?: string }) {
  const state = useAddState(skill, project);
  const { detail, installed } = state;
  const allSkills = project ? { project } : {};

  return (
    <article>
      <Link
        to="/skills"
        search={allSkills}
        className="flex w-fit items-center gap-1 text-sm text-neutral-400 hover:text-neutral-100"
      >
        <ArrowLeft size={14} aria-hidden /> All skills
      </Link>
      <div className="mt-4 flex flex-col gap-8 md:flex-row">
        <div className="min-w-0 flex-1">
          <h1 className="text-2xl font-semibold">{skill.title}</h1>
          <p className="mt-1 text-neutral-300">{skill.description}</p>
          <p className="mt-1 text-sm text-neutral-400">By {skill.author}</p>
          {skill.installable && (
            <div
              data-testid="narrow-add"
              className="mt-4 flex flex-col gap-2 rounded-lg border border-neutral-800 p-3 md:hidden"
            >
              <AddButton state={state} project={project} />
              <p className="text-sm text-neutral-300">{skill.requirements}</p>
              <p className="text-xs text-neutral-500">
                Adds instructions for the agent. No scripts run during installation.
              </p>
              <AddError state={state} />
            </div>
          )}
          <div className="mt-6">
            {detail.isPending ? (
              <p className="text-sm text-neutral-400">Loading the reviewed instructions…</p>
            ) : detail.isError ? (
              <p className="flex items-center gap-2 text-sm text-red-400">
                {detail.error.message}
                <button type="button" onClick={() => void detail.refetch()} className={quietButton}>
                  Retry
                </button>
              </p>
            ) : (
              <SkillMarkdown markdown={detail.data.markdown} source={skill.source} />
            )}
          </div>
        </div>
        <aside aria-label="Use this skill" className="flex w-full shrink-0 flex-col gap-3 md:w-80">
          <h2 className="text-sm font-semibold">Use this skill</h2>
          <p className="text-sm text-neutral-300">{skill.requirements}</p>
          {skill.installable ? (
            <div className="hidden md:block">
              <AddButton state={state} project={project} />
            </div>
          ) : (
            <p className="text-sm text-neutral-300">Research reference: use the upstream setup.</p>
          )}
          <p className="text-xs text-neutral-400">
            {skill.note} Adding a skill does not run its scripts or buy any services.
          </p>
          <div className="hidden md:block">
            <AddError state={state} />
          </div>
          {installed.isError && (
            <p className="flex items-center gap-2 text-sm text-red-400">
              Installed skills could not be read.
              <button type="button" onClick={() => void installed.refetch()} className={quietButton}>
                Retry
              </button>
            </p>
          )}
          {skill.dependencies.length > 0 && <AlsoAdds skill={skill} project={project} />}
          <Facts skill={skill} />
          <SkillProjects id={skill.id} />
        </aside>
      </div>
    </article>
  );
}

function AlsoAdds({ skill, project }: { skill: CatalogSkill; project?: string }) {
  return (
    <p className="text-sm text-neutral-300">
      Also adds{" "}
      {skill.dependencies.map((id, index) => (
        <span key={id}>
          {index > 0 && ", "}
          <Link
            to="/skills"
            search={project ? { skill: id, project } : { skill: id }}
            className="text-sky-400 underline"
          >
            {findSkill(id)?.title ?? id}
          </Link>
        </span>
      ))}
      .
    </p>
  );
}

function Facts({ skill }: { skill: CatalogSkill }) {
  const link = "w-fit text-left text-sky-400 underline";
  return (
    <div className="flex flex-col gap-1 border-t border-neutral-800 pt-3 text-xs text-neutral-400">
      <OpenButton className={link} address={siteAddress(skill.source)}>
        Original skill
      </OpenButton>
      <OpenButton className={link} address={siteAddress(skill.licenseUrl)}>
        {skill.license} license
      </OpenButton>
      <span>Reviewed {skill.reviewed}</span>
      <span>
        Version {skill.revision.slice(0, 12)} · {skill.fileCount} files
      </span>
      <span>Runtime software and asset licenses are separate.</span>
    </div>
  );
}
