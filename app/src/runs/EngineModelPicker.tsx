// The footer's choice of the AI that runs this project: engine, account and model.
import { useQuery } from "@tanstack/react-query";
import { Link } from "@tanstack/react-router";
import { useState } from "react";
import { api } from "../agent";
import { engineKeys } from "../agent/engines";
import { Reveal } from "../ui/motionPresets";
import { ownValue } from "../agent/outside";
import type { AiModel } from "../agent/engines";
import { aiProviders, useAccounts } from "../settings/accounts";
import { ModelPicker, priceUnit } from "../settings/models";
import { engineBadge, engineModels } from "../settings/engines";
import type { Engine } from "../agent/engines";
import {
  accountLabel,
  chooseEngine,
  choiceFromKey,
  choiceKeyOf,
  choiceLabel,
  choiceRunsInCloud,
  isCloudCapableAccount,
  projectAgentChoice,
  sameChoice,
  type ProjectAgentChoice,
} from "./engineChoice";

const stayLocal = " (stays on this computer)";
const noAccountNote =
  "No model account yet: runs go to the agent without one, so only a model it reaches on its own can answer. ";

const enginePrefixes: Record<string, string> = { "claude-code": "claude", codex: "codex" };

/** " (not installed)" or " (not signed in)" after an engine that cannot run yet, as the settings say. */
export function notReadyNote(engines: readonly Engine[] | undefined, engineId: string | undefined): string {
  const prefix = engineId ? enginePrefixes[engineId] : undefined;
  const engine = engines?.find((e) => e.id === engineId);
  if (!prefix || !engine) return "";
  const badge = engineBadge(engine, prefix);
  return badge.tone === "todo" ? ` (${badge.text})` : "";
}

export function EngineModelPicker({
  projectId,
  inCloud,
  disabled,
}: {
  projectId: string;
  inCloud: boolean;
  disabled?: boolean;
}) {
  const accounts = useAccounts();
  const [stored, setStored] = useState<ProjectAgentChoice | null>(() => projectAgentChoice.get(projectId));
  const store = (choice: ProjectAgentChoice | null) => {
    projectAgentChoice.set(projectId, choice);
    setStored(choice);
  };

  const base = { defaultEngine: accounts.engine, activeAccountId: accounts.active, list: accounts.list };
  const effective = chooseEngine({ ...base, project: stored, inCloud });
  const byDefault = chooseEngine({ ...base, project: null, inCloud: false });
  const selected = effective.from === "cloud" ? choiceKeyOf(effective.choice) : choiceKeyOf(stored);
  const override = effective.from === "project" ? effective.choice?.modelId : undefined;

  const choice = effective.choice;
  const account = choice?.engine === "pi" ? accounts.list.find((a) => a.id === choice.accountId) : undefined;
  const baseUrl = account?.provider === "routstr" ? account.baseUrl : undefined;
  const accountModels = useQuery({
    queryKey: engineKeys.models(account?.provider ?? "", baseUrl ?? ""),
    queryFn: () => api.models(account!.provider, false, baseUrl),
    enabled: !!account,
    staleTime: 10 * 60_000,
  });
  const engines = useQuery({
    queryKey: engineKeys.engines,
    queryFn: () => api.engines(),
    staleTime: 5 * 60_000,
  });

  let modelPicker = null;
  if (account) {
    // The agent's records whole, so the picker shows prices and sizes too.
    const models: AiModel[] = accountModels.data ?? [];
    const custom = ownValue(aiProviders, account.provider)?.auth === "custom";
    if (models.length > 0 || custom) {
      const currentModel = override ?? account.modelId;
      modelPicker = (
        <ModelPicker
          className="w-[45%] rounded border border-neutral-700 bg-neutral-900 px-1 py-0.5"
          value={currentModel}
          models={models}
          unit={priceUnit(account.provider)}
          typed={custom}
          disabled={disabled}
          title="The model this project runs on. Search the account's whole list."
          onChange={(modelId) => {
            if (modelId !== currentModel) store({ engine: "pi", accountId: account.id, modelId });
          }}
        />
      );
    }
  } else if (choice && choice.engine !== "pi") {
    const engine = engines.data?.find((e) => e.id === choice.engine);
    const models = engineModels(engine);
    if (models.length > 0) {
      const engineDefault =
        ownValue(accounts.engineModels as Record<string, string | null>, choice.engine) ?? "";
      modelPicker = (
        <ModelPicker
          className="w-[45%] rounded border border-neutral-700 bg-neutral-900 px-1 py-0.5"
          value={override ?? engineDefault}
          models={models}
          fallback="Default model"
          disabled={disabled}
          title="The model this project runs on."
          onChange={(modelId) =>
            store(modelId ? { engine: choice.engine, modelId } : { engine: choice.engine })
          }
        />
      );
    }
  }

  const cloudNote =
    effective.from === "cloud" && !sameChoice(effective.choice, stored)
      ? `This project is in the cloud, so it runs with ${choiceLabel(effective.choice, accounts.list)}. A subscription sign-in stays on this computer.`
      : null;
  const stuckLocal = inCloud && !choiceRunsInCloud(effective.choice, accounts.list);
  const anyCloudAccount = accounts.list.some(isCloudCapableAccount);
  // With nothing chosen the run still starts, carrying no account: say so, rather than leave the home
  // screen's "add an API key first" looking like a rule that was broken.
  const noAccount = accounts.loaded && !inCloud && !choice;

  return (
    <div className="space-y-1 font-mono text-xs">
      <div className="flex items-center gap-2">
        <label
          className="flex min-w-0 flex-1 items-center gap-2"
          title="Which AI runs this project. The default is set in Settings → AI for the agent."
        >
          <span className="text-neutral-500">AI</span>
          <select
            className="min-w-0 flex-1 rounded border border-neutral-700 bg-neutral-900 px-1 py-0.5"
            value={selected}
            disabled={disabled}
            onChange={(event) => store(choiceFromKey(event.target.value))}
          >
            <option value="" disabled={inCloud && !choiceRunsInCloud(byDefault.choice, accounts.list)}>
              {`Default: ${choiceLabel(byDefault.choice, accounts.list)}${notReadyNote(engines.data, byDefault.choice?.engine)}`}
            </option>
            {accounts.list.map((a) => {
              const local = inCloud && !isCloudCapableAccount(a);
              return (
                <option key={a.id} value={`pi:${a.id}`} disabled={local}>
                  {`Quillmoor agent · ${accountLabel(a)}${local ? stayLocal : ""}`}
                </option>
              );
            })}
            <option value="claude-code" disabled={inCloud}>
              {`Claude Code${inCloud ? stayLocal : notReadyNote(engines.data, "claude-code")}`}
            </option>
            <option value="codex" disabled={inCloud}>
              {`Codex CLI${inCloud ? stayLocal : notReadyNote(engines.data, "codex")}`}
            </option>
          </select>
        </label>
        {modelPicker}
      </div>
      <Reveal className="text-sky-400">{cloudNote}</Reveal>
      <Reveal className="text-amber-400">
        {stuckLocal ? (
          anyCloudAccount ? (
            "Choose an API key account above: a subscription sign-in cannot run a cloud project."
          ) : (
            <>
              {"A cloud project needs an API key account. "}
              <Link to="/settings" className="underline">
                Add one in Settings
              </Link>
              {", or move the project back to this computer."}
            </>
          )
        ) : (
          noAccount && (
            <>
              {noAccountNote}
              <Link to="/settings" search={{ section: "ai" }} className="underline">
                Add an API key in Settings
              </Link>
              .
            </>
          )
        )}
      </Reveal>
    </div>
  );
}
