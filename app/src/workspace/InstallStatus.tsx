// The project's template and the state of its package install, with the way to install again.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { api, type Project } from "../agent";
import { projectKeys } from "../agent/projects";
import { OutsideName, sanitizeText } from "../ui/outsideText";

export function InstallStatus({
  projectId,
  project,
  installing,
}: {
  projectId: string;
  project: Project | undefined;
  installing: boolean;
}) {
  const client = useQueryClient();
  const reinstall = useMutation({
    mutationFn: () => api.projects.reinstall(projectId),
    onSuccess: () => client.invalidateQueries({ queryKey: projectKeys.project(projectId) }),
  });
  const failed = project?.install === "failed";
  const installNote = installing ? " · installing packages…" : "";
  // Like the project's name, the template and install state are cut short in a narrow header rather
  // than pushing the view switcher onto a second row; a failure and its button are never cut.
  return (
    <span
      className={`font-mono text-xs text-neutral-500 ${failed ? "" : "max-w-fit min-w-16 flex-1 truncate"}`}
      title={failed ? undefined : sanitizeText(`${project?.template ?? ""}${installNote}`) || undefined}
    >
      <OutsideName text={project?.template} />
      {installNote}
      {failed && (
        <>
          {" · "}
          <span className="text-amber-400" title={project.installError && sanitizeText(project.installError)}>
            packages failed to install
          </span>{" "}
          <button
            type="button"
            className="underline"
            disabled={reinstall.isPending}
            onClick={() => reinstall.mutate()}
          >
            Install packages again
          </button>
        </>
      )}
    </span>
  );
}
