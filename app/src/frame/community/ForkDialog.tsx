// Asks before continuing from a published app, then has the agent make the project. Every fork
// callback (a card's button or a fork link) replaces what was shown. A fork that finishes after a
// newer callback only refreshes the project list: the newer question stays on screen.
import { useQueryClient } from "@tanstack/react-query";
import { useNavigate } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import { api } from "../../agent";
import { projectKeys } from "../../agent/projects";
import { accountApi } from "../../hosted/accountApi";
import { listenForForks } from "../deepLinks";
import { messageOf } from "../../ui/errorMessage";

type ForkState =
  | { appId: string; phase: "asking" }
  | { appId: string; phase: "forking" }
  | { appId: string; phase: "failed"; error: string };

/** `asked`: the app of a callback that came before the dialog was drawn, asked about at once. */
export function ForkDialog({ asked }: { asked?: string } = {}) {
  const [state, setState] = useState<ForkState | null>(
    asked === undefined ? null : { appId: asked, phase: "asking" },
  );
  const generation = useRef(0);
  const queryClient = useQueryClient();
  const navigate = useNavigate();

  useEffect(
    () =>
      listenForForks((appId) => {
        generation.current += 1;
        setState({ appId, phase: "asking" });
      }),
    [],
  );

  const fork = async (appId: string) => {
    const mine = ++generation.current;
    setState({ appId, phase: "forking" });
    try {
      const token = await accountApi.token().catch(() => null);
      const project = await api.fork(appId, token ?? undefined);
      void queryClient.invalidateQueries({ queryKey: projectKeys.projects });
      if (generation.current !== mine) return;
      setState(null);
      void navigate({ to: "/projects/$id", params: { id: project.id } });
    } catch (error) {
      if (generation.current !== mine) return;
      setState({ appId, phase: "failed", error: messageOf(error) });
    }
  };

  if (!state) return null;
  if (state.phase !== "asking")
    return (
      <div
        role="status"
        className="fixed right-4 bottom-4 z-40 rounded bg-neutral-800 px-3 py-2 text-sm text-neutral-100 shadow-lg"
      >
        {state.phase === "forking"
          ? `Making a project from app ${state.appId}…`
          : `Could not fork ${state.appId}: ${state.error}`}
      </div>
    );
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="fork-question"
        className="w-[28rem] rounded border border-neutral-700 bg-neutral-900 p-4 text-sm text-neutral-200"
      >
        <h2 id="fork-question" className="mb-2 text-neutral-100">
          Continue from the app {state.appId}?
        </h2>
        <p className="mb-3 text-amber-300">
          Quillmoor downloads the project its maker published and installs its packages. Installing packages
          can run code from that project on this computer, as with any project you did not write. Only
          continue from apps you trust.
        </p>
        <div className="flex justify-end gap-2">
          <button
            type="button"
            className="rounded border border-neutral-700 px-2 py-1"
            onClick={() => {
              generation.current += 1;
              setState(null);
            }}
          >
            Cancel
          </button>
          <button
            type="button"
            className="rounded bg-sky-600 px-2 py-1 text-white"
            onClick={() => void fork(state.appId)}
          >
            Continue from it
          </button>
        </div>
      </div>
    </div>
  );
}
