// Loading the accounts in steady state and building a run's settings members, through a vault
// bridge that answers each call in 2 ms and the stand-in agent on loopback (the setup record).
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { pathToFileURL } from "node:url";
import { setAgentConnection } from "../../app/src/agent/connection";
import { resolveRunEngine } from "../../app/src/runs/engineChoice";
import { loadAccounts } from "../../app/src/settings/accounts";
import { fastMode, runBudget, systemOneStore, thinkingLevel } from "../../app/src/settings/runSettings";

const bridgeMs = 2;
const rounds = 30;

// The desktop shell's bridge and the page's local storage, before any app module reads them.
const secrets = new Map<string, string>();
const local = new Map<string, string>();
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
Object.assign(globalThis, {
  window: globalThis,
  localStorage: {
    getItem: (key: string) => local.get(key) ?? null,
    setItem: (key: string, value: string) => void local.set(key, value),
    removeItem: (key: string) => void local.delete(key),
  },
});
(globalThis as unknown as { __QUILLMOOR__: unknown }).__QUILLMOOR__ = {
  async invoke(cmd: string, args: { name: string; value?: string }) {
    await sleep(bridgeMs);
    if (cmd === "secret_get") return secrets.get(args.name) ?? null;
    if (cmd === "secret_set") secrets.set(args.name, args.value ?? "");
    if (cmd === "secret_delete") secrets.delete(args.name);
    return null;
  },
  listen: () => () => {},
  emit: async () => {},
  channel: (onmessage: unknown) => ({ id: 1, onmessage }),
};

// The app's modules read the bridge and local storage when called, not when loaded, so the
// stand-ins above are in place in time.

const support = pathToFileURL(join(process.cwd(), "app/e2e/support/agent.mjs")).href;
const { startStandinAgent } = (await import(support)) as {
  startStandinAgent: () => Promise<{ port: number; token: string; close(): Promise<void> }>;
};
const agent = await startStandinAgent();
setAgentConnection({ port: agent.port, token: agent.token });

secrets.set(
  "accounts.index",
  JSON.stringify([{ id: "a1", provider: "anthropic", label: "Anthropic", modelId: "claude-sonnet-5-5" }]),
);
secrets.set("accounts.active", "a1");
secrets.set("account.a1.key", "sk-ant-bench");
secrets.set("engine.active", "pi");

async function timed(run: () => Promise<unknown>): Promise<{ median: number; worst: number }> {
  await run(); // the first load writes the app's setup record; what follows is steady state
  const times: number[] = [];
  for (let round = 0; round < rounds; round++) {
    const start = performance.now();
    await run();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], worst: times.at(-1)! };
}

const settingsMembers = async () => ({
  provider: (await resolveRunEngine("bench-project", false)).provider,
  budget: runBudget.get(),
  thinking: thinkingLevel.get(),
  systemOne: await systemOneStore.resolve(),
  fast: await fastMode.forRun(),
});

const load = await timed(loadAccounts);
console.log(
  `loadAccounts, steady state, bridge ${bridgeMs} ms: median ${load.median.toFixed(1)} ms, worst ${load.worst.toFixed(1)} ms (target under 30 ms)`,
);
const members = await timed(settingsMembers);
console.log(
  `a run's settings members, bridge ${bridgeMs} ms: median ${members.median.toFixed(1)} ms, worst ${members.worst.toFixed(1)} ms (target under 20 ms)`,
);
await agent.close();
