// Build the project's Android app and install it on a USB headset (or only save it, for exports).
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { api, previewKeys } from "../../agent";
import { useAction } from "../../ui/useAction";
import { buildButtonText, buildPoll, exportTitle, headsetBuildTitle, isBuildBusy } from "./buildState";

export function HeadsetBuildButton({
  projectId,
  disabled,
  androidExport,
}: {
  projectId: string;
  disabled: boolean;
  androidExport: boolean;
}) {
  const client = useQueryClient();
  const key = previewKeys.buildStatus(projectId);
  const status = useQuery({
    queryKey: key,
    queryFn: () => api.projects.buildStatus(projectId),
    refetchInterval: (query) => buildPoll(query.state.data),
  }).data;
  const build = useAction(async () => {
    await api.projects.build(projectId, !androidExport);
    await client.invalidateQueries({ queryKey: key });
  });
  const shown = status && status.state !== "idle" ? status : null;
  return (
    <span className="flex min-w-0 items-center gap-2">
      <button
        type="button"
        title={androidExport ? exportTitle : headsetBuildTitle}
        disabled={disabled || isBuildBusy(status) || build.busy}
        onClick={() => void build.run()}
        className="rounded border border-neutral-700 bg-neutral-800 px-2 py-0.5 text-neutral-100 disabled:opacity-50"
      >
        {buildButtonText(status, androidExport)}
      </button>
      {build.error ? (
        <span className="truncate text-rose-400">{build.error}</span>
      ) : (
        shown?.message && (
          <span
            title={shown.message}
            className={`truncate ${shown.state === "failed" ? "text-rose-400" : "text-neutral-400"}`}
          >
            {shown.message}
          </span>
        )
      )}
    </span>
  );
}
