// The skills directory: the catalogue by category, tool and words, each result linking to its page.
import { useQuery } from "../../ui/queries";
import { Link } from "@tanstack/react-router";
import { memo, useDeferredValue, useState } from "react";
import {
  categoryTitle,
  searchSkills,
  skillCategories,
  skillsCatalog,
  skillTools,
  type CatalogSkill,
} from "../skills";
import { holdsCatalogSkill, installedSkillsQuery } from "../skills/queries";
import { TopBar } from "./TopBar";

const field = "rounded-md border border-neutral-800 bg-neutral-900 px-2 py-1.5 text-sm";

export function SkillDirectory({ project }: { project?: string }) {
  const [q, setQ] = useState("");
  const [category, setCategory] = useState("");
  const [tool, setTool] = useState("");
  const installed = useQuery(installedSkillsQuery);
  // Typing stays responsive; the list follows as soon as it can.
  const query = useDeferredValue(q);
  const results = searchSkills(skillsCatalog, { q: query, category, tool });
  const clear = () => {
    setQ("");
    setCategory("");
    setTool("");
  };

  return (
    <>
      <TopBar project={project} />
      <h1 className="text-2xl font-semibold">Skills</h1>
      <p className="mt-1 max-w-3xl text-sm text-neutral-400">
        Instructions your agent can use for XR, 3D, glasses, characters and films. Read a skill, check what it
        needs, then add it. Nothing is installed while you browse.
      </p>
      <div className="mt-6 flex gap-6">
        <ul aria-label="Skill categories" className="hidden w-52 shrink-0 flex-col gap-1 md:flex">
          <li>
            <CategoryToggle title="All skills" pressed={category === ""} onClick={() => setCategory("")} />
          </li>
          {skillCategories.map((c) => (
            <li key={c.id}>
              <CategoryToggle title={c.title} pressed={category === c.id} onClick={() => setCategory(c.id)} />
            </li>
          ))}
        </ul>
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-end gap-3">
            <label className="flex flex-col gap-1 text-xs text-neutral-400 md:hidden">
              Category
              <select
                aria-label="Skill category"
                value={category}
                onChange={(event) => setCategory(event.target.value)}
                className={field}
              >
                <option value="">All skills</option>
                {skillCategories.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.title}
                  </option>
                ))}
              </select>
            </label>
            <label className="flex min-w-48 flex-1 flex-col gap-1 text-xs text-neutral-400">
              <span className="sr-only">Search skills</span>
              <input
                type="search"
                value={q}
                onChange={(event) => setQ(event.target.value)}
                placeholder="Try shaders, hands, camera…"
                className={field}
              />
            </label>
            <label className="flex flex-col gap-1 text-xs text-neutral-400">
              Tool
              <select value={tool} onChange={(event) => setTool(event.target.value)} className={field}>
                <option value="">Any tool</option>
                {skillTools.map((name) => (
                  <option key={name} value={name}>
                    {name}
                  </option>
                ))}
              </select>
            </label>
          </div>
          <p role="status" className="mt-4 text-sm text-neutral-400">
            {results.length} {results.length === 1 ? "skill" : "skills"}
          </p>
          {results.length === 0 ? (
            <div className="mt-4 flex flex-col items-start gap-2 text-sm">
              <p>No matching skills. Try fewer words or another tool.</p>
              <button
                type="button"
                onClick={clear}
                className="rounded-md border border-neutral-700 px-3 py-1.5"
              >
                Clear filters
              </button>
            </div>
          ) : (
            <ul
              aria-label="Skills"
              className="mt-4 grid grid-cols-[repeat(auto-fill,minmax(18rem,1fr))] gap-3"
            >
              {results.map((skill) => (
                <SkillResult
                  key={skill.id}
                  skill={skill}
                  project={project}
                  added={holdsCatalogSkill(installed.data, skill.id)}
                />
              ))}
            </ul>
          )}
          <p className="mt-6 text-xs text-neutral-500">
            Installed skills are available to every supported agent on this computer.
          </p>
        </div>
      </div>
    </>
  );
}

function CategoryToggle({
  title,
  pressed,
  onClick,
}: {
  title: string;
  pressed: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      onClick={onClick}
      className={`w-full rounded-md px-3 py-1.5 text-left text-sm ${pressed ? "bg-neutral-800 text-neutral-100" : "text-neutral-400 hover:bg-neutral-900"}`}
    >
      {title}
    </button>
  );
}

// Results that stay in the list are not drawn again while the words change.
const SkillResult = memo(function SkillResult({
  skill,
  project,
  added,
}: {
  skill: CatalogSkill;
  project?: string;
  added: boolean;
}) {
  const kicker =
    skill.tools.length > 0 ? skill.tools.join(" / ") : (categoryTitle(skill.categories[0]) ?? "");
  const badge = added ? "Added" : skill.installable ? skill.license : "Research";
  return (
    <li className="flex flex-col gap-1 rounded-lg border border-neutral-800 p-3">
      <span className="text-xs text-neutral-500">{kicker}</span>
      <Link
        to="/skills"
        search={project ? { skill: skill.id, project } : { skill: skill.id }}
        className="font-medium hover:underline"
      >
        {skill.title}
      </Link>
      <p className="line-clamp-3 text-sm text-neutral-400">{skill.description}</p>
      <p className="mt-auto flex justify-between pt-1 text-xs text-neutral-500">
        <span>{skill.author}</span>
        <span>{badge}</span>
      </p>
    </li>
  );
});
