// A catalogue skill's details inside the project panel, with adding it to this project alone.
import { Link } from "@tanstack/react-router";
import { findSkill } from "../skills";

export function SkillInfo({
  id,
  projectId,
  inProject,
  loaded,
  adding,
  onAdd,
}: {
  id: string;
  projectId: string;
  inProject: boolean;
  loaded: boolean;
  adding: boolean;
  onAdd: () => void;
}) {
  const skill = findSkill(id);
  if (!skill) return null;
  const dependencies = skill.dependencies.map((dependency) => findSkill(dependency)?.title ?? dependency);
  return (
    <div className="flex flex-col gap-2">
      <h3 className="font-medium">{skill.title}</h3>
      <p className="text-neutral-300">{skill.description}</p>
      <p className="text-xs text-neutral-400">By {skill.author}</p>
      <h4 className="text-xs font-semibold text-neutral-300">What it needs</h4>
      <p className="text-xs text-neutral-400">{skill.requirements}</p>
      {dependencies.length > 0 && (
        <p className="text-xs text-neutral-400">Also adds {dependencies.join(", ")}.</p>
      )}
      <Link
        to="/skills"
        search={{ skill: skill.id, project: projectId }}
        className="text-xs text-sky-400 underline"
      >
        Read full instructions and source
      </Link>
      {skill.installable ? (
        <button
          type="button"
          disabled={!loaded || inProject || adding}
          onClick={onAdd}
          className="w-fit rounded-md bg-violet-600 px-3 py-1 text-sm font-medium hover:bg-violet-500 disabled:opacity-50"
        >
          {inProject ? "In this project" : adding ? "Adding…" : "Add to project"}
        </button>
      ) : (
        <p className="text-xs text-neutral-300">Research reference. Follow its upstream setup.</p>
      )}
      <p className="text-xs text-neutral-500">
        Adds instructions to this project only. No scripts run when adding a skill.
      </p>
    </div>
  );
}
