// The projects on this computer, each with its template, id and install state.
import { Link } from "@tanstack/react-router";
import { Trash2 } from "lucide-react";
import { AnimatePresence } from "motion/react";
import type { Project } from "../../agent";
import { ExpandItem } from "../../ui/motionPresets";
import { named, OutsideName, partsText, PartsText, sanitizeText, type TextPart } from "../../ui/outsideText";

function lastLine(text: string | undefined): string {
  const lines = (text ?? "").split(/\r?\n/).filter((line) => line.trim() !== "");
  return lines.at(-1) ?? "";
}

function projectDetailParts(project: Project): TextPart[] {
  const failure = project.install === "failed" ? ` — ${sanitizeText(lastLine(project.installError))}` : "";
  const place = project.cloud?.provider ? "runs in the cloud" : `deps ${project.install ?? "?"}${failure}`;
  return [named(project.template), " · ", named(project.id), ` · ${place}`];
}

export function projectDetails(project: Project): string {
  return partsText(projectDetailParts(project));
}

export function ProjectList({
  projects,
  onDelete,
}: {
  projects: Project[] | undefined;
  onDelete: (project: Project) => void;
}) {
  return (
    <ul
      className="flex flex-col divide-y divide-neutral-800 rounded-lg border border-neutral-800 empty:border-0"
      aria-label="Projects"
    >
      <AnimatePresence initial={false}>
        {projects?.map((project) => (
          <ExpandItem key={project.id}>
            <div className="flex items-center gap-3 px-4 py-3">
              <div className="min-w-0 flex-1">
                <Link
                  to="/projects/$id"
                  params={{ id: project.id }}
                  className="font-medium text-neutral-100 hover:text-violet-300"
                >
                  {/* A project without a readable name is still reached by its id. */}
                  <OutsideName text={project.name || project.id} />
                </Link>
                {project.cloud?.provider && (
                  <span className="ml-2 rounded bg-neutral-800 px-1.5 py-0.5 text-[0.65rem] uppercase text-neutral-400">
                    {project.cloud.shared ? "team" : "cloud"}
                  </span>
                )}
                <div className="truncate font-mono text-xs text-neutral-500">
                  <PartsText parts={projectDetailParts(project)} />
                </div>
              </div>
              <button
                type="button"
                title="Delete"
                aria-label="Delete"
                onClick={() => onDelete(project)}
                className="rounded p-1.5 text-neutral-500 hover:bg-neutral-800 hover:text-red-400"
              >
                <Trash2 size={16} aria-hidden />
              </button>
            </div>
          </ExpandItem>
        ))}
        {projects?.length === 0 && (
          <ExpandItem key="empty">
            <div className="px-4 py-3 text-sm text-neutral-500">No projects yet.</div>
          </ExpandItem>
        )}
      </AnimatePresence>
    </ul>
  );
}
