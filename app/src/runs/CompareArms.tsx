// One prompt run by several engines side by side: choosing the arms, launching them, and each arm's
// cost, checks, changes and smoke image, with adopting or discarding what it changed.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { memo, useState } from "react";
import { api } from "../agent";
import { armKeys, type Arm } from "../agent/arms";
import { engineKeys } from "../agent/engines";
import type { CodeSelection } from "../agent/runs";
import { accountStore } from "../settings/accounts/accountStore";
import { fastMode } from "../settings/run-options/fastMode";
import { runBudget } from "../settings/run-options/runBudget";
import { systemOneStore } from "../settings/system-one/systemOneStore";
import { Swap } from "../ui/motionPresets";
import { changeMark } from "./changeText";
import {
  armChoices,
  armDone,
  armFrame,
  armLine,
  armsPollMs,
  currentEngineKey,
  launchNote,
  type ArmChoice,
  type ArmFrame,
} from "./compareArms";
import { SmokeShot } from "./EventRows";

export interface CompareArmsProps {
  projectId: string;
  prompt: string | null;
  selection?: CodeSelection;
  onOpenRun: (runId: string) => void;
  onAdopted: () => void;
}

async function armRequests(chosen: readonly ArmChoice[]) {
  const defaultEngine = await accountStore.getEngine();
  return Promise.all(
    chosen.map(async (choice) => {
      const engine = choice.engine ?? defaultEngine;
      return { label: choice.label, engine, provider: await accountStore.providerFor(engine) };
    }),
  );
}

export function CompareArms({ projectId, prompt, selection, onOpenRun, onAdopted }: CompareArmsProps) {
  const queryClient = useQueryClient();
  const [chosen, setChosen] = useState<ReadonlyMap<string, boolean>>(
    () => new Map([[currentEngineKey, true]]),
  );
  const [note, setNote] = useState<string | null>(null);
  const engines = useQuery({ queryKey: engineKeys.engines, queryFn: () => api.engines(), staleTime: 60_000 });
  const arms = useQuery({
    queryKey: armKeys.arms(projectId),
    queryFn: () => api.projects.arms(projectId),
    refetchInterval: (query) => armsPollMs(query.state.data),
  });
  const markArmsStale = () => queryClient.invalidateQueries({ queryKey: armKeys.arms(projectId) });
  const choices = armChoices(engines.data ?? []);
  const chosenChoices = choices.filter((choice) => chosen.get(choice.key));

  const launch = useMutation({
    mutationFn: async () =>
      api.projects.fanout(projectId, {
        prompt: prompt ?? "",
        arms: await armRequests(chosenChoices),
        budget: runBudget.get(),
        selection,
        systemOne: await systemOneStore.resolve(),
        fast: await fastMode.forRun(),
      }),
    onSuccess: (answer) => {
      setNote(launchNote(answer));
      void markArmsStale();
    },
    onError: (error) => setNote(error.message),
  });
  const adopt = useMutation({
    mutationFn: (armId: string) => api.projects.adoptArm(projectId, armId),
    onSuccess: (answer) => {
      setNote(`adopted ${answer.adopted.length} file change(s)`);
      onAdopted();
      void markArmsStale();
    },
  });
  const discard = useMutation({
    mutationFn: (armId: string) => api.projects.discardArm(projectId, armId),
    onSuccess: () => void markArmsStale(),
  });

  return (
    <div className="h-full overflow-auto bg-neutral-950 p-3 text-sm">
      <div className="rounded border border-neutral-800 p-3">
        <p className="text-xs text-neutral-400">Prompt for the arms</p>
        {prompt ? (
          <p className="mt-1 whitespace-pre-wrap text-neutral-100">{prompt}</p>
        ) : (
          <p className="mt-1 text-neutral-500">
            Type a prompt in the run panel and press the compare button.
          </p>
        )}
        <div className="mt-2 flex flex-wrap gap-3">
          {choices.map((choice) => (
            <label key={choice.key} className="flex items-center gap-1 text-xs text-neutral-300">
              <input
                type="checkbox"
                checked={chosen.get(choice.key) ?? false}
                onChange={(event) => {
                  const checked = event.target.checked;
                  setChosen((before) => new Map(before).set(choice.key, checked));
                }}
              />
              {choice.label}
            </label>
          ))}
        </div>
        <button
          type="button"
          disabled={!prompt || launch.isPending || chosenChoices.length === 0}
          onClick={() => launch.mutate()}
          className="mt-2 rounded bg-sky-700 px-2 py-1 text-xs text-white disabled:opacity-50"
        >
          Run arms
        </button>
        <Swap id={note ?? ""} as="p" className="mt-1 text-xs text-neutral-300">
          {note}
        </Swap>
      </div>
      {arms.data?.length === 0 && <p className="mt-3 text-neutral-500">No arms yet.</p>}
      <div className="mt-3 grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-3">
        {arms.data?.map((arm) => (
          <ArmCard
            key={arm.id}
            arm={arm}
            adopting={adopt.isPending}
            discarding={discard.isPending}
            onOpenRun={onOpenRun}
            onAdopt={adopt.mutate}
            onDiscard={discard.mutate}
          />
        ))}
      </div>
    </div>
  );
}

const frameClasses: Record<ArmFrame, string> = {
  passed: "border-emerald-600",
  failed: "border-rose-600",
  neutral: "border-neutral-800",
};

const ArmCard = memo(function ArmCard({
  arm,
  adopting,
  discarding,
  onOpenRun,
  onAdopt,
  onDiscard,
}: {
  arm: Arm;
  adopting: boolean;
  discarding: boolean;
  onOpenRun: (runId: string) => void;
  onAdopt: (armId: string) => void;
  onDiscard: (armId: string) => void;
}) {
  const frame = armFrame(arm);
  return (
    <section data-frame={frame} className={`rounded border p-2 ${frameClasses[frame]}`}>
      <h3 className="flex justify-between gap-2 text-neutral-100">
        <span>{arm.label}</span>
        <span className="text-xs text-neutral-400">{arm.engine ?? "pi"}</span>
      </h3>
      <p className="text-xs text-neutral-400">{armLine(arm)}</p>
      {arm.runId && arm.screenshot !== undefined && (
        <SmokeShot runId={arm.runId} attempt={arm.screenshot} className="mt-1 w-full rounded" />
      )}
      <ul className="mt-1 max-h-24 overflow-auto font-mono text-xs text-neutral-300">
        {arm.changes.map((change) => (
          <li key={change.path}>{`${changeMark(change.kind)} ${change.path}`}</li>
        ))}
      </ul>
      <div className="mt-2 flex gap-2 text-xs">
        {arm.runId && (
          <button
            type="button"
            className="rounded border border-neutral-700 px-1.5 py-0.5"
            onClick={() => onOpenRun(arm.runId as string)}
          >
            Open run
          </button>
        )}
        <button
          type="button"
          title="Copy this arm's file changes into the project"
          disabled={!armDone(arm) || arm.changes.length === 0 || adopting}
          className="rounded border border-neutral-700 px-1.5 py-0.5 disabled:opacity-50"
          onClick={() => onAdopt(arm.id)}
        >
          Adopt
        </button>
        <button
          type="button"
          title="Delete this arm (cancels its run)"
          disabled={discarding}
          className="rounded border border-neutral-700 px-1.5 py-0.5 disabled:opacity-50"
          onClick={() => onDiscard(arm.id)}
        >
          Discard
        </button>
      </div>
    </section>
  );
});
