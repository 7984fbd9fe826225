// The /skills route: the directory, or one skill's page when the `skill` search key names one.
import { useSearch } from "@tanstack/react-router";
import { SkillDirectory } from "./SkillDirectory";
import { SkillDetail } from "./SkillDetail";

export function SkillsScreen() {
  const { skill, project } = useSearch({ strict: false }) as { skill?: string; project?: string };
  return (
    <div className="mx-auto max-w-6xl px-6 py-6">
      {skill ? (
        <SkillDetail key={`${project ?? ""}/${skill}`} id={skill} project={project} />
      ) : (
        <SkillDirectory project={project} />
      )}
    </div>
  );
}
