// A model suggestion from the maker's leaderboard, for users of the built-in agent.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { api } from "../agent";
import { engineKeys } from "../agent/engines";
import { projectKeys } from "../agent/projects";
import { communityApi, communityKeys } from "../hosted/webApi";
import { accountKeys, accountStore, useAccounts } from "../settings/accounts";
import { useAction } from "../ui/useAction";
import { modelKey } from "./engineChoice";
import { OpenButton } from "../ui/ExternalLink";

const dismissalKey = (template: string, model: string) =>
  `quillmoor.suggestion.dismissed:${template}:${model}`;

function isDismissed(template: string, model: string): boolean {
  try {
    return localStorage.getItem(dismissalKey(template, model)) === "1";
  } catch {
    return false;
  }
}

export function ModelSuggestion({ projectId }: { projectId: string }) {
  const client = useQueryClient();
  const accounts = useAccounts();
  const [dismissed, setDismissed] = useState(false);
  const project = useQuery({
    queryKey: projectKeys.project(projectId),
    queryFn: () => api.projects.get(projectId),
  });
  const template = project.data?.template;
  const suggestion = useQuery({
    queryKey: communityKeys.suggestion(template),
    queryFn: () => communityApi.suggestion(template!),
    enabled: !!template,
    staleTime: 60 * 60_000,
    retry: false,
  });
  const hosted = useQuery({
    queryKey: engineKeys.hostedAgent,
    queryFn: () => api.hostedAgent(),
    staleTime: 10 * 60_000,
    retry: false,
  });

  const adopt = useAction(async (accountId: string, modelId: string) => {
    await accountStore.setModel(accountId, modelId);
    await accounts.refresh();
    await client.invalidateQueries({ queryKey: accountKeys.accounts });
  });

  const offer = suggestion.data?.suggestion;
  const active = accounts.list.find((a) => a.id === accounts.active);
  if (!offer || !template || accounts.engine !== "pi") return null;
  if (active && modelKey(active.modelId) === offer.model) return null;
  if (dismissed || isDismissed(template, offer.model)) return null;

  const hostedModel =
    active?.provider === "quillmoor"
      ? hosted.data?.models.find((m) => modelKey(m.id) === offer.model)
      : undefined;

  return (
    <div className="text-xs text-neutral-400">
      {`Suggested ${offer.scope === "template" ? "for this template" : "overall"}: `}
      <span className="text-neutral-100">{offer.model}</span>
      {`, which finishes ${Math.round(offer.finished * 100)}% of runs at about $${offer.usd.toFixed(2)} a run.`}
      <span className="ml-2 inline-flex gap-2">
        {hostedModel && active && (
          <button
            type="button"
            className="text-emerald-400"
            disabled={adopt.busy}
            onClick={() => void adopt.run(active.id, hostedModel.id)}
          >
            Use it
          </button>
        )}
        <OpenButton className="underline" address="/leaderboard?from=app" opener={communityApi.site}>
          Leaderboard
        </OpenButton>
        <button
          type="button"
          className="underline"
          onClick={() => {
            try {
              localStorage.setItem(dismissalKey(template, offer.model), "1");
            } catch {
              // The line still goes for this view.
            }
            setDismissed(true);
          }}
        >
          Dismiss
        </button>
      </span>
      {adopt.error && <span className="ml-2 text-red-400">{adopt.error}</span>}
    </div>
  );
}
