// "Use as the project's picture" for a fresh or a stored capture.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { api, type Project } from "../../agent";
import { invalidateCaptures } from "./pictureQueries";

export function ProjectPictureButton({ project, png }: { project: Project; png: () => Promise<string> }) {
  const client = useQueryClient();
  const change = useMutation({
    mutationFn: async () => api.captures.setCover(project.id, await png()),
    onSuccess: () => invalidateCaptures(client, project.id),
  });
  return (
    <div className="flex flex-col gap-1">
      <button
        type="button"
        disabled={change.isPending || change.isSuccess}
        title="Lists and your published app show this picture. It can be changed once in ten seconds."
        className="self-start rounded border border-neutral-700 px-2 py-0.5 disabled:opacity-60"
        onClick={() => change.mutate()}
      >
        {change.isSuccess ? "It is the project's picture" : "Use as the project's picture"}
      </button>
      {change.isSuccess && project.published && (
        <p className="text-neutral-400">Your published app shows it the next time you publish.</p>
      )}
      {change.error && <p className="text-amber-400">{change.error.message}</p>}
    </div>
  );
}
