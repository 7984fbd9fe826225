// Run the glasses app on a phone: which phone and team, run or open again, stop, and what is going on.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../ui/queries";
import { useState } from "react";
import { api, previewKeys } from "../agent";
import { useAction } from "../ui/useAction";
import {
  chosenPhone,
  isWorking,
  phoneLabel,
  phoneMessage,
  phonePollMs,
  readyPhones,
  runButtonText,
} from "./headset/phoneRun";

const controlClass =
  "rounded border border-neutral-700 bg-neutral-800 px-2 py-0.5 text-neutral-100 disabled:opacity-50";

export function PhoneRunControls({ projectId }: { projectId: string }) {
  const client = useQueryClient();
  const key = previewKeys.phone(projectId);
  const query = useQuery({
    queryKey: key,
    queryFn: () => api.projects.phone(projectId),
    refetchInterval: (current) => phonePollMs(current.state.data),
  });
  const [pickedPhone, setPickedPhone] = useState<string | null>(null);
  const [pickedTeam, setPickedTeam] = useState<string | null>(null);
  const refetch = () => client.invalidateQueries({ queryKey: key });
  const run = useAction(async (phone?: string, team?: string) => {
    try {
      await api.projects.runOnPhone(projectId, phone, team);
    } finally {
      void refetch();
    }
  });
  const stop = useAction(async () => {
    try {
      await api.projects.stopPhone(projectId);
    } finally {
      void refetch();
    }
  });

  const status = query.data;
  if (!status) return null;
  const working = isWorking(status);
  const ready = readyPhones(status);
  const phone = chosenPhone(status, pickedPhone);
  const teams = status.teams ?? [];
  const team = teams.find((candidate) => candidate.id === pickedTeam) ?? teams[0];
  const message = phoneMessage(status, run.error);

  return (
    <div className="flex flex-wrap items-center gap-2">
      {ready.length > 1 && (
        <select
          aria-label="Phone"
          value={phone?.id}
          disabled={working}
          onChange={(event) => setPickedPhone(event.target.value)}
          className={controlClass}
        >
          {ready.map((candidate) => (
            <option key={candidate.id} value={candidate.id}>
              {phoneLabel(candidate)}
            </option>
          ))}
        </select>
      )}
      {teams.length > 1 && phone?.platform === "ios" && (
        <select
          aria-label="Team"
          title="The Apple developer team that signs the app"
          value={team?.id}
          disabled={working}
          onChange={(event) => setPickedTeam(event.target.value)}
          className={controlClass}
        >
          {teams.map((candidate) => (
            <option key={candidate.id} value={candidate.id}>
              {candidate.name}
            </option>
          ))}
        </select>
      )}
      <button
        type="button"
        title="Build this app for your phone, install it and open it there. It loads its code from this computer, so changes show on the phone as they are made."
        disabled={working || run.busy || !phone}
        onClick={() =>
          void run.run(
            pickedPhone !== null ? phone?.id : undefined,
            pickedTeam !== null ? team?.id : undefined,
          )
        }
        className={controlClass}
      >
        {runButtonText(status)}
      </button>
      {(status.serving || working) && (
        <button
          type="button"
          title="Stop sending this project's code to the phone"
          onClick={() => void stop.run()}
          className={controlClass}
        >
          Stop
        </button>
      )}
      {stop.error && <span className="text-rose-400">{stop.error}</span>}
      {message && (
        <span role="status" className={message.failed ? "text-rose-400" : "text-neutral-400"}>
          {message.text}
        </span>
      )}
    </div>
  );
}
