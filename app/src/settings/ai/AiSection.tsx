// The settings section "AI for the agent": what powers the agent by default and signing in to it.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { accountStore, useAccounts, type AiAccount } from "../accounts";
import {
  engineBadge,
  EnginePanel,
  hasCheck,
  panelIdentity,
  type AgentEngine,
  type EngineBadge,
} from "../engines";
import { ThinkingSelect } from "../run-options";
import { AccountsPanel } from "./AccountsPanel";
import { EngineCard } from "./EngineCard";
import { refreshModelLists, useEngines } from "./queries";
import { buttonClass } from "./ui";
import { messageOf } from "../../ui/errorMessage";
import { useAction } from "../../ui/useAction";

const intro =
  "Choose what powers the agent by default. You need only one of these, and you sign in right here. Each project can use a different one: pick it above the prompt in the project.";

function piBadge(active: AiAccount | undefined): EngineBadge {
  if (!active) return { tone: "todo", text: "sign in or add a key" };
  if (active.provider === "openai-codex") return { tone: "success", text: "signed in with ChatGPT" };
  return { tone: "success", text: `ready · ${active.label ?? active.provider} · ${active.modelId}` };
}

export function AiSection() {
  const accounts = useAccounts();
  const engines = useEngines();
  const find = (id: string): AgentEngine | undefined => engines.data?.find((engine) => engine.id === id);
  const claudeCode = find("claude-code");
  const codex = find("codex");
  const active = accounts.list.find((account) => account.id === accounts.active);

  // The engine of the last choice or model change, so that its failure shows on that card.
  const [changed, setChanged] = useState<string | null>(null);
  const change = useAction(async (engine: string, modelId?: string | null) => {
    setChanged(engine);
    if (modelId === undefined) await accountStore.setEngine(engine);
    else await accountStore.setEngineModel(engine, modelId);
    await accounts.refresh();
  });
  const choose = (engine: string) => change.run(engine);
  const storeModel = (engine: string) => (modelId: string | null) => change.run(engine, modelId);
  const errorOf = (engine: string) => (changed === engine ? change.error : null);

  return (
    <section className="flex flex-col gap-4">
      <SectionHead />
      <p className="text-sm text-neutral-400">{intro}</p>
      <EngineCard
        id="pi"
        title="Quillmoor agent"
        badge={piBadge(active)}
        description="Use your ChatGPT or Claude subscription, Credits, or an API key."
        chosen={accounts.engine === "pi"}
        onChoose={() => void choose("pi")}
        error={errorOf("pi")}
      >
        <AccountsPanel accounts={accounts.list} active={accounts.active} claudeCode={claudeCode} />
      </EngineCard>
      <EngineCard
        id="claude-code"
        title="Claude Code"
        badge={engineBadge(claudeCode, "claude")}
        description="Runs Claude Code’s own agent on this computer with your Claude sign-in. Choose the Quillmoor agent above to keep Quillmoor’s tools and workflow."
        chosen={accounts.engine === "claude-code"}
        onChoose={() => void choose("claude-code")}
        error={errorOf("claude-code")}
      >
        <EnginePanel
          {...panelIdentity["claude-code"]}
          engine={claudeCode}
          model={accounts.engineModels["claude-code"]}
          onModel={(modelId) => void storeModel("claude-code")(modelId)}
        />
      </EngineCard>
      {codex && !hasCheck(codex, "codex_missing") && (
        <EngineCard
          id="codex"
          title="Codex CLI"
          badge={engineBadge(codex, "codex")}
          description="Runs OpenAI's own Codex agent with the ChatGPT login of the Codex CLI. You do not need it to use a ChatGPT subscription: the Quillmoor agent above signs in with ChatGPT directly."
          chosen={accounts.engine === "codex"}
          onChoose={() => void choose("codex")}
          error={errorOf("codex")}
        >
          <EnginePanel
            {...panelIdentity.codex}
            engine={codex}
            model={accounts.engineModels.codex}
            onModel={(modelId) => void storeModel("codex")(modelId)}
          />
        </EngineCard>
      )}
      <ThinkingSelect account={accounts.engine === "pi" ? active : null} />
    </section>
  );
}

function SectionHead() {
  const client = useQueryClient();
  const [running, setRunning] = useState(false);
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | null>(null);
  const refresh = async () => {
    setRunning(true);
    setOutcome(null);
    try {
      await refreshModelLists(client);
      setOutcome({ ok: true, text: "Model lists are up to date" });
    } catch (error) {
      setOutcome({ ok: false, text: `Could not check: ${messageOf(error)}` });
    } finally {
      setRunning(false);
    }
  };
  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-center justify-between gap-2">
        <h2 className="text-lg font-semibold">AI for the agent</h2>
        <button
          type="button"
          className={buttonClass}
          disabled={running}
          title="Ask every provider, Claude Code and Codex for their current models now. This also happens by itself each time Quillmoor starts."
          onClick={() => void refresh()}
        >
          {running ? (
            <>
              <span aria-hidden="true" className="mr-1 inline-block animate-spin">
                ↻
              </span>
              Refreshing…
            </>
          ) : (
            "Refresh model list"
          )}
        </button>
      </div>
      {outcome && (
        <p role="status" className={`self-end text-sm ${outcome.ok ? "text-emerald-400" : "text-red-400"}`}>
          {outcome.text}
        </p>
      )}
    </div>
  );
}
