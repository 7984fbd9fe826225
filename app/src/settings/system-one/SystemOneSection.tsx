// The "System One" section: the judge's mode, the user's own judges in order, and the add form.
import { ArrowDown, ArrowUp, X, Zap } from "lucide-react";
import { AnimatePresence } from "motion/react";
import { useState } from "react";
import { api } from "../../agent";
import { ExpandItem } from "../../ui/motionPresets";
import { ollamaEndpoint } from "../accounts/providers";
import { isHttpUrl, systemOneKindIds, systemOneKinds, systemOneModes, type SystemOneKindId } from "./kinds";
import { systemOneStore, type SystemOneProvider } from "./systemOneStore";
import { testResultLines } from "./testResult";
import { useSystemOne } from "./useSystemOne";
import { messageOf } from "../../ui/errorMessage";

const control = "rounded border border-neutral-700 bg-neutral-900 px-2 py-1 text-sm";
const iconButton = "rounded p-1 text-neutral-400 hover:text-neutral-100 disabled:opacity-30";

/** Runs a change; a failed one shows nothing and leaves the list as it was. */
async function quietly(change: () => Promise<unknown>, refresh: () => Promise<unknown>): Promise<void> {
  try {
    await change();
  } catch {
    return;
  }
  await refresh();
}

async function testLines(provider: SystemOneProvider): Promise<string[]> {
  const spec = await systemOneStore.spec(provider);
  if (!spec) return ["missing key or base URL"];
  try {
    return testResultLines(await api.systemOneTest(spec));
  } catch (error) {
    return [messageOf(error)];
  }
}

function ProviderRow({
  provider,
  place,
  count,
  refresh,
}: {
  provider: SystemOneProvider;
  place: number;
  count: number;
  refresh: () => Promise<unknown>;
}) {
  const [lines, setLines] = useState<string[] | null>(null);
  const test = async () => {
    setLines(["testing…"]);
    setLines(await testLines(provider));
  };
  return (
    <ExpandItem order={place} className="rounded border border-neutral-800 px-3 py-2 text-sm">
      <div className="flex items-center gap-2">
        <span className="text-neutral-500">{place + 1}.</span>
        <span className="flex-1">
          {provider.label} <span className="text-neutral-400">{provider.model}</span>
          {provider.baseUrl && <span className="text-neutral-500"> @ {provider.baseUrl}</span>}
        </span>
        <button
          type="button"
          title="Try earlier"
          disabled={place === 0}
          className={iconButton}
          onClick={() => void quietly(() => systemOneStore.move(provider.id, -1), refresh)}
        >
          <ArrowUp size={14} />
        </button>
        <button
          type="button"
          title="Try later"
          disabled={place === count - 1}
          className={iconButton}
          onClick={() => void quietly(() => systemOneStore.move(provider.id, 1), refresh)}
        >
          <ArrowDown size={14} />
        </button>
        <button type="button" className={control} onClick={() => void test()}>
          Test
        </button>
        <button
          type="button"
          title="Remove"
          className={iconButton}
          onClick={() => void quietly(() => systemOneStore.remove(provider.id), refresh)}
        >
          <X size={14} />
        </button>
      </div>
      {lines && (
        <ul className="mt-1 font-mono text-xs text-neutral-300">
          {lines.map((line, index) => (
            <li key={index}>{line}</li>
          ))}
        </ul>
      )}
    </ExpandItem>
  );
}

function AddForm({ refresh }: { refresh: () => Promise<unknown> }) {
  const [kindId, setKindId] = useState<SystemOneKindId>("tarn");
  const [model, setModel] = useState("");
  const [baseUrl, setBaseUrl] = useState(systemOneKinds["openai-compatible"].defaultBaseUrl);
  const [key, setKey] = useState("");
  const [adding, setAdding] = useState(false);
  const kind = systemOneKinds[kindId];
  const compatible = kindId === "openai-compatible";
  const blocked = adding || (kind.needsKey && key.trim() === "") || (compatible && !isHttpUrl(baseUrl));

  const add = async () => {
    setAdding(true);
    try {
      await systemOneStore.add(kindId, key, model, compatible ? baseUrl : undefined);
      setKey("");
      setModel("");
      await refresh();
    } catch {
      // The form stays as it was.
    } finally {
      setAdding(false);
    }
  };

  return (
    <div className="flex flex-col gap-2 rounded border border-neutral-800 p-3 text-sm">
      <div className="flex flex-wrap gap-2">
        <select
          aria-label="Kind"
          value={kindId}
          onChange={(event) => setKindId(event.target.value as SystemOneKindId)}
          className={control}
        >
          {systemOneKindIds.map((id) => (
            <option key={id} value={id}>
              {systemOneKinds[id].label}
            </option>
          ))}
        </select>
        <input
          aria-label="Model"
          value={model}
          placeholder={kind.defaultModel}
          onChange={(event) => setModel(event.target.value)}
          className={control}
        />
        {compatible && (
          <input
            aria-label="Base URL"
            value={baseUrl}
            placeholder={ollamaEndpoint}
            onChange={(event) => setBaseUrl(event.target.value)}
            className={`${control} flex-1`}
          />
        )}
        <input
          aria-label="API key"
          type="password"
          value={key}
          placeholder={
            kind.needsKey ? "API key (stored in your keychain)" : "API key (optional for local servers)"
          }
          onChange={(event) => setKey(event.target.value)}
          className={`${control} flex-1`}
        />
      </div>
      <p className="text-neutral-400">{kind.note}</p>
      <div>
        <button
          type="button"
          disabled={blocked}
          onClick={() => void add()}
          className="rounded bg-neutral-100 px-3 py-1 text-neutral-900 disabled:opacity-40"
        >
          Add provider
        </button>
      </div>
    </div>
  );
}

export function SystemOneSection() {
  const { providers, loaded, mode, refresh } = useSystemOne();
  return (
    <section className="flex flex-col gap-3">
      <h2 className="flex items-center gap-2 text-lg font-semibold">
        <Zap size={18} aria-hidden /> System One (fast decisions)
      </h2>
      <p className="text-sm text-neutral-400">
        A small, fast model that answers narrow questions in about a third of a second: is this command
        harmless, is this note about your request, is the agent repeating itself. It never denies anything and
        never writes code. Quillmoor&apos;s own model is used when you are signed in; add your own below to
        have it asked first. Every judgement is shown in the run with a ⚡ mark.
      </p>
      <label className="flex items-center gap-2 text-sm">
        Mode
        <select
          value={mode}
          onChange={(event) => void quietly(() => systemOneStore.setMode(event.target.value), refresh)}
          className={`${control} min-w-0 flex-1`}
        >
          {systemOneModes.map((entry) => (
            <option key={entry.mode} value={entry.mode}>
              {entry.label}
            </option>
          ))}
        </select>
      </label>
      {loaded &&
        (providers.length === 0 ? (
          <p className="text-sm text-neutral-400">
            No model of your own. Signed in, Quillmoor&apos;s model decides; signed out, only the fixed rules
            do.
          </p>
        ) : (
          <ol className="flex flex-col gap-2">
            <AnimatePresence initial={false}>
              {providers.map((provider, place) => (
                <ProviderRow
                  key={provider.id}
                  provider={provider}
                  place={place}
                  count={providers.length}
                  refresh={refresh}
                />
              ))}
            </AnimatePresence>
          </ol>
        ))}
      <AddForm refresh={refresh} />
    </section>
  );
}
