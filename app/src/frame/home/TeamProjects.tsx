// The cloud projects the user's team shares that are not open on this computer yet.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useNavigate } from "@tanstack/react-router";
import { Users } from "lucide-react";
import { useState } from "react";
import { cloudCredentials } from "../../settings/cloudCredentials";
import { api } from "../../agent";
import { cloudKeys } from "../../agent/cloud";
import { projectKeys } from "../../agent/projects";
import { Reveal } from "../../ui/motionPresets";
import { OutsideName } from "../../ui/outsideText";

const quillmoorCloud = "quillmoor";

export function TeamProjects({ teamName }: { teamName: string }) {
  const client = useQueryClient();
  const navigate = useNavigate();
  const projects = useQuery({
    queryKey: cloudKeys.teamProjects,
    queryFn: async () => (await api.cloud.team(await cloudCredentials.forProvider(quillmoorCloud))).projects,
    refetchOnWindowFocus: true,
    retry: false,
  });
  const [joining, setJoining] = useState<string | null>(null);
  const join = useMutation({
    mutationFn: async (ref: string) =>
      api.cloud.join(ref, await cloudCredentials.forProvider(quillmoorCloud)),
    onMutate: (ref) => setJoining(ref),
    onSettled: () => setJoining(null),
    onSuccess: ({ projectId }) => {
      void client.invalidateQueries({ queryKey: projectKeys.projects });
      void client.invalidateQueries({ queryKey: cloudKeys.teamProjects });
      void navigate({ to: "/projects/$id", params: { id: projectId } });
    },
  });

  const waiting = projects.isSuccess ? projects.data.filter((project) => !project.open) : [];
  if (waiting.length === 0) return null;

  return (
    <section className="flex flex-col gap-2">
      <h2 className="flex items-center gap-1 text-sm font-medium text-neutral-300">
        <Users size={14} aria-hidden /> Shared with <OutsideName text={teamName} />
      </h2>
      <ul className="flex flex-col divide-y divide-neutral-800 rounded-lg border border-neutral-800">
        {waiting.map((project) => (
          <li key={project.ref} className="flex items-center gap-3 px-4 py-3">
            <div className="min-w-0 flex-1">
              <OutsideName text={project.name || project.ref} className="block font-medium" />
              <div className="text-xs text-neutral-500">
                Runs in Quillmoor cloud
                {project.state === "paused" ? " · paused, wakes when opened" : ""}. Opening it uses Credits of
                the team.
              </div>
            </div>
            <button
              type="button"
              disabled={join.isPending}
              onClick={() => join.mutate(project.ref)}
              className="rounded-md border border-neutral-700 px-3 py-1 text-sm hover:bg-neutral-800 disabled:opacity-40"
            >
              {joining === project.ref ? "Opening…" : "Open"}
            </button>
          </li>
        ))}
      </ul>
      <Reveal kind="expand" as="p">
        {join.error ? <span className="text-sm text-red-400">{join.error.message}</span> : null}
      </Reveal>
    </section>
  );
}
