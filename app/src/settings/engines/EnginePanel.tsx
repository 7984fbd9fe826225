// Install, sign in, choose a model, update and sign out of an external engine. Everything shown
// comes from the latest engine record, so a flow shows where it stands after leaving and coming back.
import { useQueryClient } from "@tanstack/react-query";
import { useState, type ReactNode } from "react";
import { api } from "../../agent";
import { engineKeys } from "../../agent/engines";
import { OpenButton } from "../../ui/ExternalLink";
import { Swap } from "../../ui/motionPresets";
import { ModelPicker } from "../models";
import {
  cutLabel,
  engineModels,
  flowFailure,
  panelState,
  versionText,
  type AgentEngine,
} from "./agentEngine";
import { CodeInput } from "./CodeInput";

export interface EnginePanelProps {
  engine: AgentEngine | undefined;
  id: string;
  product: string;
  prefix: string;
  canInstall: boolean;
  model: string | null;
  onModel: (modelId: string | null) => void;
  hideModel?: boolean;
}

/** Who each external engine is to its panel. */
export const panelIdentity = {
  "claude-code": { id: "claude-code", product: "Claude", prefix: "claude", canInstall: true },
  codex: { id: "codex", product: "ChatGPT", prefix: "codex", canInstall: false },
} as const;

const signInWaiting =
  "Finish signing in in the browser window that just opened. This page updates by itself.";
const button = "rounded border border-neutral-700 px-2 py-1 hover:border-neutral-500 disabled:opacity-50";

/** Runs one agent call at a time; when it settles the engine list and Claude's status are read again. */
function useEngineAction() {
  const client = useQueryClient();
  const [busy, setBusy] = useState(false);
  const run = async (action: () => Promise<unknown>) => {
    setBusy(true);
    try {
      await action();
    } finally {
      setBusy(false);
      void client.invalidateQueries({ queryKey: engineKeys.engines });
      void client.invalidateQueries({ queryKey: engineKeys.allClaudeSubscriptionStatus });
    }
  };
  // A failed start, cancel or code shows nothing of its own: the record says where things stand.
  const quiet = (action: () => Promise<unknown>) => () => void run(action).catch(() => {});
  return { busy, run, quiet };
}

export function EnginePanel(props: EnginePanelProps) {
  const { engine, prefix } = props;
  if (!engine) return <p className="text-sm text-neutral-400">Checking…</p>;
  const state = panelState(engine, prefix);
  const failure = flowFailure(engine);
  const warnings = (engine.checks ?? []).filter((check) => check.level === "warn");
  return (
    <div className="flex flex-col gap-2 text-sm">
      <Swap id={state} as="div">
        <PanelBody {...props} engine={engine} />
      </Swap>
      {failure && <p className="text-red-400">{failure}</p>}
      {warnings.map((check) => (
        <p key={check.code} role="status" className="text-amber-400">
          {check.message}
        </p>
      ))}
    </div>
  );
}

function PanelBody({
  engine,
  id,
  product,
  prefix,
  canInstall,
  model,
  onModel,
  hideModel,
}: EnginePanelProps & { engine: AgentEngine }) {
  const { busy, run, quiet } = useEngineAction();
  const state = panelState(engine, prefix);
  const name = cutLabel(engine.label);
  const flow = engine.flow;

  if (state === "running" && flow) {
    if (flow.kind === "install") return <p>Installing… this takes about a minute.</p>;
    if (flow.kind === "update") return <p>Updating… this takes a moment.</p>;
    return (
      <div className="flex flex-col gap-2 rounded border border-sky-800 bg-sky-950/40 p-2">
        <p>{signInWaiting}</p>
        <div className="flex flex-wrap gap-2">
          {flow.url && (
            <OpenButton className={button} address={flow.url}>
              Browser didn't open? Open the sign-in page
            </OpenButton>
          )}
          <button
            type="button"
            className={button}
            disabled={busy}
            onClick={quiet(() => api.engine.cancel(id))}
          >
            Cancel
          </button>
        </div>
        {flow.acceptsCode && (
          <label className="flex flex-col gap-1">
            If the page shows a code, paste it here:{" "}
            <CodeInput onSubmit={(code) => run(() => api.engine.code(id, code))} />
          </label>
        )}
      </div>
    );
  }
  if (state === "missing")
    return canInstall ? (
      <button type="button" className={button} disabled={busy} onClick={quiet(() => api.engine.install(id))}>
        Install Claude Code
      </button>
    ) : (
      <p className="text-neutral-400">Not installed on this computer.</p>
    );
  if (state === "signed-out")
    return (
      <button type="button" className={button} disabled={busy} onClick={quiet(() => api.engine.login(id))}>
        {`Sign in with ${product}`}
      </button>
    );

  const models = engineModels(engine);
  const chosen = models.find((entry) => entry.id === model);
  const version = versionText(engine, prefix);
  let modelRow: ReactNode = null;
  if (!hideModel && models.length > 0)
    modelRow = (
      <div className="flex items-center gap-2">
        <span>Model</span>
        <ModelPicker
          value={model ?? ""}
          models={models}
          fallback={`Default (as set in ${name})`}
          onChange={(next) => onModel(next === "" ? null : next)}
        />
        {chosen?.note && <span className="text-neutral-400">{chosen.note}</span>}
      </div>
    );
  return (
    <div className="flex flex-col gap-2">
      {modelRow}
      {engine.update && (
        <div className="flex flex-wrap items-center gap-2">
          <span>{`A newer version is out (${engine.update.current} → ${engine.update.latest}). It may bring new models.`}</span>
          <button
            type="button"
            className={button}
            disabled={busy}
            onClick={quiet(() => api.engine.update(id))}
          >
            {`Update ${name}`}
          </button>
        </div>
      )}
      <div className="flex items-center gap-2">
        <button type="button" className={button} disabled={busy} onClick={quiet(() => api.engine.logout(id))}>
          Sign out
        </button>
        {version && <span className="text-neutral-500">{version}</span>}
      </div>
    </div>
  );
}
